# Shared part of the MinGW-w64 cross toolchains; included by the
# architecture files, which set KORVAL_MINGW_TRIPLE first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${KORVAL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVAL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVAL_MINGW_TRIPLE}-windres)

# Header-only dependencies of the host program (CLI11 and nlohmann-json)
# come from a prefix of their own next to the build, holding those headers
# only: the cross build never searches the build machine's include
# directory, where headers of Linux libraries would be found first.
set(KORVAL_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/windows-deps")
foreach(korval_dep CLI nlohmann)
  if(NOT EXISTS "${KORVAL_WINDOWS_DEPS}/include/${korval_dep}" AND EXISTS "/usr/include/${korval_dep}")
    file(MAKE_DIRECTORY "${KORVAL_WINDOWS_DEPS}/include")
    file(CREATE_LINK "/usr/include/${korval_dep}" "${KORVAL_WINDOWS_DEPS}/include/${korval_dep}" SYMBOLIC)
  endif()
endforeach()
if(EXISTS "${KORVAL_WINDOWS_DEPS}/include/nlohmann/json.hpp"
   AND NOT EXISTS "${KORVAL_WINDOWS_DEPS}/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake")
  file(WRITE "${KORVAL_WINDOWS_DEPS}/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake"
    "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
    "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
    "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES\n"
    "    INTERFACE_INCLUDE_DIRECTORIES \"\${CMAKE_CURRENT_LIST_DIR}/../../../include\")\n"
    "endif()\n")
  file(WRITE "${KORVAL_WINDOWS_DEPS}/lib/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake"
    "set(PACKAGE_VERSION 3.11.2)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
    "if(PACKAGE_FIND_VERSION_MAJOR AND NOT PACKAGE_FIND_VERSION_MAJOR EQUAL 3)\n"
    "  set(PACKAGE_VERSION_COMPATIBLE FALSE)\nendif()\n")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${KORVAL_MINGW_TRIPLE} "${KORVAL_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and benchmarks link GoogleTest and Google Benchmark, which are not
# cross-built; the Windows tests run the deliverables under Wine instead.
set(KORVAL_BUILD_TESTS OFF CACHE BOOL "Build the tests")
set(KORVAL_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks")

# Wine runs what the build made, for try_run and for the tests.
find_program(KORVAL_WINE wine)
if(KORVAL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVAL_WINE})
endif()
