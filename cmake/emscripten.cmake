# The engine as WebAssembly (emcmake cmake -S . -B build-wasm): the core, the
# C API and the pictures linked into two modules, one with the scalar stress
# kernels and one with the SSE2 kernel body compiled to 128-bit WebAssembly
# SIMD through emscripten's SSE2 headers; the page and the node runner pick
# one. No threads (a run's thread count is taken as 1), no shared libraries,
# no install rules: the modules and the page go to build-wasm/web/. The
# file system is emscripten's memory one: names stand under its root "/".
#
# Included twice from the top-level CMakeLists.txt: first (KORVAL_WASM_STAGE
# "setup") before the core is defined, then ("modules") after it.

if(KORVAL_WASM_STAGE STREQUAL "setup")
  # Out of memory must be an exception the API turns into an error, never a
  # dead module: C++ exceptions on in every object and at the link.
  target_compile_options(korval_flags INTERFACE -fexceptions)
  target_link_options(korval_flags INTERFACE -fexceptions)
  # The dispatch between kernel sets is built into each module (below), not
  # into the core they share.
  list(FILTER KORVAL_CORE_SOURCES EXCLUDE REGEX "src/stress/kernels\\.cpp$")
  # The JSON reader is header-only; the host's headers are found outside
  # emscripten's system root, and only its directory is put on the include
  # path (never the host's whole /usr/include, whose C library is not ours).
  find_path(KORVAL_NLOHMANN_JSON_HPP nlohmann/json.hpp PATHS /usr/local/include /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(korval_json_include ${CMAKE_CURRENT_BINARY_DIR}/json-include)
  file(MAKE_DIRECTORY ${korval_json_include})
  file(CREATE_LINK ${KORVAL_NLOHMANN_JSON_HPP}/nlohmann ${korval_json_include}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${korval_json_include})
  return()
endif()

# Every C function of the two public headers is exported, as libkorval
# exports them, plus malloc and free for the JavaScript side's buffers.
set(korval_exports _malloc _free)
foreach(header include/korval/api.h include/korval/pictures.h)
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${header} korval_header_text)
  string(REGEX MATCHALL "KORVAL_API[^;(]*[ *](korval_[a-z0-9_]+)\\(" korval_declarations "${korval_header_text}")
  foreach(declaration IN LISTS korval_declarations)
    string(REGEX REPLACE ".*[ *](korval_[a-z0-9_]+)\\($" "_\\1" korval_name "${declaration}")
    list(APPEND korval_exports ${korval_name})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES korval_exports)
string(REPLACE ";" "," korval_exports "${korval_exports}")

set(KORVAL_WEB_DIR ${CMAKE_CURRENT_BINARY_DIR}/web)
set(korval_kernel_dir ${CMAKE_CURRENT_SOURCE_DIR}/src/stress)

# One module: NAME.mjs (an ES module exporting the factory createKorval) and
# NAME.wasm, in build-wasm/web/.
function(korval_wasm_module name)
  cmake_parse_arguments(PARSE_ARGV 1 module "" "" "SOURCES;DEFINITIONS;OPTIONS")
  add_executable(${name} src/engine/api.cpp src/engine/api_check.cpp src/engine/map_api.cpp src/pictures/pictures_api.cpp
                 ${korval_kernel_dir}/kernels.cpp ${module_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_compile_definitions(${name} PRIVATE KORVAL_API_BUILDING ${module_DEFINITIONS})
  target_compile_options(${name} PRIVATE -fno-math-errno)
  target_link_libraries(${name} PRIVATE korval_core korval_pictures)
  target_link_options(${name} PRIVATE ${module_OPTIONS}
    -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createKorval -sENVIRONMENT=web,worker
    -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB
    -sEXPORTED_FUNCTIONS=${korval_exports}
    -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8,ENV
    -sINCOMING_MODULE_JS_API=wasmBinary,instantiateWasm,preRun,print,printErr,onAbort)
  set_target_properties(${name} PROPERTIES SUFFIX ".mjs" RUNTIME_OUTPUT_DIRECTORY ${KORVAL_WEB_DIR})
endfunction()

korval_wasm_module(korval-scalar DEFINITIONS KORVAL_SCALAR_ONLY=1)
korval_wasm_module(korval-simd SOURCES ${korval_kernel_dir}/simd/kernels_sse2.cpp
  OPTIONS -msimd128)
set_source_files_properties(${korval_kernel_dir}/simd/kernels_sse2.cpp PROPERTIES COMPILE_OPTIONS "-msimd128;-msse2")
# The square roots of the core compile to the instruction itself.
target_compile_options(korval_core PRIVATE -fno-math-errno)

# The page and the node runner beside the modules, and the examples the page
# offers (with their list, examples/index.json).
file(GLOB korval_web_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/*.mjs ${CMAKE_CURRENT_SOURCE_DIR}/web/*.js
     ${CMAKE_CURRENT_SOURCE_DIR}/web/*.html ${CMAKE_CURRENT_SOURCE_DIR}/web/*.css)
file(GLOB korval_web_examples CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/examples/*.dat)
set(korval_web_outputs)
set(korval_example_names)
foreach(source IN LISTS korval_web_files korval_web_examples)
  get_filename_component(file_name ${source} NAME)
  if(source MATCHES "/examples/")
    set(target_file ${KORVAL_WEB_DIR}/examples/${file_name})
    list(APPEND korval_example_names "\"${file_name}\"")
  else()
    set(target_file ${KORVAL_WEB_DIR}/${file_name})
  endif()
  add_custom_command(OUTPUT ${target_file} COMMAND ${CMAKE_COMMAND} -E copy ${source} ${target_file}
                     DEPENDS ${source} VERBATIM)
  list(APPEND korval_web_outputs ${target_file})
endforeach()
string(REPLACE ";" ", " korval_example_names "${korval_example_names}")
file(CONFIGURE OUTPUT ${KORVAL_WEB_DIR}/examples/index.json CONTENT "[${korval_example_names}]\n")
add_custom_target(korval_web ALL DEPENDS ${korval_web_outputs})

# The suites of the core that need no shared library, run under node by
# ctest in the WebAssembly build: the field notation (printf's digits from
# the C library here) and the influence functions. GoogleTest is built from
# the host's sources when they are there.
if(KORVAL_BUILD_TESTS)
  find_path(KORVAL_GTEST_SOURCE googletest/CMakeLists.txt PATHS /usr/src/googletest NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(KORVAL_GTEST_SOURCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    add_subdirectory(${KORVAL_GTEST_SOURCE}/googletest googletest EXCLUDE_FROM_ALL)
    enable_testing()
    foreach(suite test_field_format test_influence)
      add_executable(wasm_${suite} tests/${suite}.cpp ${korval_kernel_dir}/kernels.cpp)
      target_compile_definitions(wasm_${suite} PRIVATE KORVAL_SCALAR_ONLY=1)
      target_link_libraries(wasm_${suite} PRIVATE korval_internal gtest_main)
      # One file with the module inside: node 20's fetch cannot take the
      # path the glue of this emscripten would fetch the module from.
      target_link_options(wasm_${suite} PRIVATE -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1 -sENVIRONMENT=node)
      add_test(NAME wasm_${suite} COMMAND node $<TARGET_FILE:wasm_${suite}>)
    endforeach()
  endif()
endif()
