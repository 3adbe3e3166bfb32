# 32-bit Windows through Debian's MinGW-w64 (POSIX thread model):
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake
# The arithmetic is SSE2's, never the x87 unit's: x87 keeps intermediates in
# 80 bits and rounds them differently, which changes printed results.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(KORVAL_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
