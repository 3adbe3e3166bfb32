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
# The page's JSON document, CSV files and calculation report come from the
# command line's own writers, through web/page_results.cpp.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/web/page_results.cpp korval_header_text)
string(REGEX MATCHALL "KORVAL_API[^;(]*[ *](korval_page_[a-z0-9_]+)\\(" korval_declarations "${korval_header_text}")
foreach(declaration IN LISTS korval_declarations)
  string(REGEX REPLACE ".*[ *](korval_page_[a-z0-9_]+)\\($" "_\\1" korval_name "${declaration}")
  list(APPEND korval_exports ${korval_name})
endforeach()
list(REMOVE_DUPLICATES korval_exports)
string(REPLACE ";" "," korval_exports "${korval_exports}")

set(KORVAL_WEB_DIR ${CMAKE_CURRENT_BINARY_DIR}/web)
set(korval_kernel_dir ${CMAKE_CURRENT_SOURCE_DIR}/src/stress)

# The command line's writers of the JSON document and the CSV files, and
# the page's calls of them, compiled once for both modules.
add_library(korval_page_results STATIC web/page_results.cpp cli/results_json.cpp cli/results_csv.cpp
            cli/output_file.cpp cli/output_file_posix.cpp cli/check_command.cpp cli/status_text.cpp)
target_include_directories(korval_page_results PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cli ${CMAKE_CURRENT_SOURCE_DIR}/include
                           ${CMAKE_CURRENT_SOURCE_DIR}/src/pictures ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_BINARY_DIR}/include)
target_compile_definitions(korval_page_results PRIVATE KORVAL_API_BUILDING)
target_link_libraries(korval_page_results PRIVATE korval_flags)

# One module: NAME.js (a classic script defining the factory createKorval,
# which node loads with require: the page's worker must be a classic one, as
# a page opened from file:// can only start that) and NAME.wasm, in
# build-wasm/web/.
function(korval_wasm_module name)
  cmake_parse_arguments(PARSE_ARGV 1 module "" "" "SOURCES;DEFINITIONS;OPTIONS")
  add_executable(${name} src/engine/api.cpp src/engine/api_check.cpp src/engine/map_api.cpp src/pictures/pictures_api.cpp
                 ${korval_kernel_dir}/kernels.cpp ${module_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_compile_definitions(${name} PRIVATE KORVAL_API_BUILDING ${module_DEFINITIONS})
  target_compile_options(${name} PRIVATE -fno-math-errno)
  target_link_libraries(${name} PRIVATE korval_page_results korval_core korval_pictures)
  target_link_options(${name} PRIVATE ${module_OPTIONS}
    -sMODULARIZE=1 -sEXPORT_ES6=0 -sEXPORT_NAME=createKorval -sENVIRONMENT=web,worker
    -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB
    -sEXPORTED_FUNCTIONS=${korval_exports}
    -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8,ENV
    -sINCOMING_MODULE_JS_API=wasmBinary,instantiateWasm,preRun,print,printErr,onAbort)
  set_target_properties(${name} PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${KORVAL_WEB_DIR})
endfunction()

korval_wasm_module(korval-scalar DEFINITIONS KORVAL_SCALAR_ONLY=1)
korval_wasm_module(korval-simd SOURCES ${korval_kernel_dir}/simd/kernels_sse2.cpp
  OPTIONS -msimd128)
set_source_files_properties(${korval_kernel_dir}/simd/kernels_sse2.cpp PROPERTIES COMPILE_OPTIONS "-msimd128;-msse2")
# The square roots of the core compile to the instruction itself.
target_compile_options(korval_core PRIVATE -fno-math-errno)
# The pictures and the host's writers are compiled for size: they run once
# a run, and the modules are fetched before the page is ready.
target_compile_options(korval_pictures PRIVATE -Os)
target_compile_options(korval_page_results PRIVATE -Os)

# The page and the node runner beside the modules, and the examples the page
# offers (with their list, examples/index.json).
file(GLOB korval_web_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/*.mjs ${CMAKE_CURRENT_SOURCE_DIR}/web/*.js
     ${CMAKE_CURRENT_SOURCE_DIR}/web/*.html ${CMAKE_CURRENT_SOURCE_DIR}/web/*.css)
# The worker's code and the bundle maker go into the generated scripts only.
list(FILTER korval_web_files EXCLUDE REGEX "/web/(worker\\.js|make_bundles\\.mjs)$")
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
# The page's worker (the engine's code and worker.js in one classic script)
# and, for a page opened from file://, everything it cannot fetch.
add_custom_command(OUTPUT ${KORVAL_WEB_DIR}/korval-worker.js ${KORVAL_WEB_DIR}/korval-offline.js
  COMMAND node ${CMAKE_CURRENT_SOURCE_DIR}/web/make_bundles.mjs ${CMAKE_CURRENT_SOURCE_DIR}/web ${KORVAL_WEB_DIR}
          ${korval_web_examples}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/make_bundles.mjs ${CMAKE_CURRENT_SOURCE_DIR}/web/korval-engine.mjs
          ${CMAKE_CURRENT_SOURCE_DIR}/web/worker.js ${korval_web_examples} korval-scalar korval-simd
  VERBATIM)
list(APPEND korval_web_outputs ${KORVAL_WEB_DIR}/korval-worker.js ${KORVAL_WEB_DIR}/korval-offline.js)
add_custom_target(korval_web ALL DEPENDS ${korval_web_outputs})

# The core's GoogleTest suites, run under node by ctest in the WebAssembly
# build with the scalar kernels. The legacy entry point and the API are
# linked into each program (the test support calls IKORVAL directly, as a
# WebAssembly program opens no shared library), and the programs see the
# host's files through node (NODERAWFS), so that the suites that write job
# files, run IKORVAL in a folder and read its files back run unchanged.
# Left out: the command line's suites (they run the program), the threads
# suite (these modules have no threads), the kernel sets' suite (it compares
# the x86 sets, which the byte comparison of both modules stands in for
# here), the faults suite (every test in it forks, limits the process,
# changes users or captures the console, below), the load suite (it counts
# the process's descriptors and memory, under node node's own, which node
# changes as it goes), and the tests named in
# KORVAL_WASM_SKIPPED, which look at the shared library's file or at what
# only a native process has. GoogleTest is built from the host's sources
# when they are there.
if(KORVAL_BUILD_TESTS)
  find_path(KORVAL_GTEST_SOURCE googletest/CMakeLists.txt PATHS /usr/src/googletest NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(KORVAL_GTEST_SOURCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    add_subdirectory(${KORVAL_GTEST_SOURCE}/googletest googletest EXCLUDE_FROM_ALL)
    enable_testing()
    add_library(korval_wasm_test_support STATIC tests/test_support.cpp src/engine/api.cpp src/engine/api_check.cpp
                src/engine/entry_point.cpp src/engine/map_api.cpp src/pictures/pictures_api.cpp ${korval_kernel_dir}/kernels.cpp)
    target_compile_definitions(korval_wasm_test_support PUBLIC KORVAL_SCALAR_ONLY=1 KORVAL_STATIC_ENTRY_POINT=1
                               PRIVATE KORVAL_API_BUILDING)
    target_include_directories(korval_wasm_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(korval_wasm_test_support PUBLIC korval_internal korval_pictures gtest)
    file(GLOB korval_wasm_suites CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_*.cpp)
    list(FILTER korval_wasm_suites EXCLUDE REGEX "/test_(support|cli_.*|threads|kernels|faults|load)\\.cpp$")
    # The tests left out, suite by suite, and why:
    # - the shared library's file (nm, readelf, dlopen): there is none;
    # - fork, setrlimit, setuid, FIFOs and a second thread, which a
    #   WebAssembly program under node does not have;
    # - the console captured through the standard output (GoogleTest's
    #   CaptureStdout), which node's file access does not give back to the
    #   capture (the tests that only silence it run: their results count,
    #   though GoogleTest's lines after it are not printed);
    # - the Python reference model, started through system(), which does not
    #   see the environment (SOURCE_DATE_EPOCH) the program set for itself.
    set(korval_wasm_skipped_test_engine "SharedLibrary.*")
    set(korval_wasm_skipped_test_file_set "FileSet.UnsafeSetsAreRefusedBeforeAnythingIsTouched:FileSet.AJobFileThatIsAFifoIsRefusedWithoutBlocking:FileSet.ACallWhileAnotherRunsIsRefused")
    set(korval_wasm_skipped_test_reference_model "ReferenceModel.*")
    foreach(source IN LISTS korval_wasm_suites)
      get_filename_component(suite ${source} NAME_WE)
      add_executable(wasm_${suite} ${source})
      target_compile_definitions(wasm_${suite} PRIVATE
        KORVAL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data" KORVAL_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
        KORVAL_LIBRARY_PATH="")
      target_link_libraries(wasm_${suite} PRIVATE korval_wasm_test_support gtest_main)
      # One file with the module inside: node 20's fetch cannot take the
      # path the glue of this emscripten would fetch the module from.
      target_link_options(wasm_${suite} PRIVATE -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1 -sENVIRONMENT=node -sNODERAWFS=1
                          -sEXIT_RUNTIME=1)
      if(DEFINED korval_wasm_skipped_${suite})
        add_test(NAME wasm_${suite} COMMAND node $<TARGET_FILE:wasm_${suite}> --gtest_filter=-${korval_wasm_skipped_${suite}})
      else()
        add_test(NAME wasm_${suite} COMMAND node $<TARGET_FILE:wasm_${suite}>)
      endif()
      set_tests_properties(wasm_${suite} PROPERTIES TIMEOUT 900)
    endforeach()
  endif()
endif()
