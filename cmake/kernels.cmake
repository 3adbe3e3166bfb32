# The stress kernels, one translation unit per instruction set, and the
# opt-in exhaustive check of the single-precision functions.
#
# KORVAL_SCALAR_ONLY builds the scalar path alone (no vector kernels);
# KORVAL_EXHAUSTIVE builds tests/exhaustive, which needs MPFR.

option(KORVAL_SCALAR_ONLY "Build only the scalar stress kernels" OFF)
option(KORVAL_EXHAUSTIVE "Build the exhaustive check of atan and log10 against MPFR" OFF)

if(KORVAL_SCALAR_ONLY OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  target_compile_definitions(korval_core PUBLIC KORVAL_SCALAR_ONLY=1)
else()
  # Each instruction set compiles the same kernel body into its own
  # namespace; -ffp-contract=off (from korval_flags) keeps AVX2 and AVX-512
  # from fusing multiplies and adds.
  set(korval_kernel_dir ${CMAKE_CURRENT_LIST_DIR}/../src/stress/simd)
  target_sources(korval_core PRIVATE
    ${korval_kernel_dir}/kernels_sse2.cpp
    ${korval_kernel_dir}/kernels_avx2.cpp
    ${korval_kernel_dir}/kernels_avx512.cpp)
  set_source_files_properties(${korval_kernel_dir}/kernels_sse2.cpp PROPERTIES COMPILE_OPTIONS "-msse2;-Wno-psabi")
  set_source_files_properties(${korval_kernel_dir}/kernels_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2;-mno-fma;-Wno-psabi")
  # clang takes -mno-fma to switch AVX-512 off as well (AVX-512F implies FMA
  # there); -ffp-contract=off alone keeps it from fusing, so clang builds go
  # without it.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(korval_avx512_options "-mavx512f;-mavx512dq;-mavx512vl;-mavx512bw;-Wno-psabi")
  else()
    set(korval_avx512_options "-mavx512f;-mavx512dq;-mavx512vl;-mavx512bw;-mno-fma;-Wno-psabi;-Wno-maybe-uninitialized")
  endif()
  set_source_files_properties(${korval_kernel_dir}/kernels_avx512.cpp PROPERTIES COMPILE_OPTIONS "${korval_avx512_options}")
  if(MINGW)
    # On Win64 the stack is only 16-byte aligned, yet GCC spills 32- and
    # 64-byte vectors to it with aligned moves, which fault at random. The
    # assembler turns every aligned vector move into its unaligned form
    # (same speed on aligned data on every CPU with AVX).
    set_property(SOURCE ${korval_kernel_dir}/kernels_avx2.cpp ${korval_kernel_dir}/kernels_avx512.cpp
                 APPEND PROPERTY COMPILE_OPTIONS "-Wa,-muse-unaligned-vector-move")
  endif()
endif()

if(KORVAL_EXHAUSTIVE)
  find_library(KORVAL_MPFR_LIBRARY mpfr REQUIRED)
  find_library(KORVAL_GMP_LIBRARY gmp REQUIRED)
  find_package(Threads REQUIRED)
  add_executable(korval_exhaustive_check ${CMAKE_CURRENT_LIST_DIR}/../tests/exhaustive/exhaustive_check.cpp)
  target_link_libraries(korval_exhaustive_check PRIVATE korval_core ${KORVAL_MPFR_LIBRARY} ${KORVAL_GMP_LIBRARY}
                        Threads::Threads)
endif()

# The square roots of the core compile to the instruction itself, never to a
# library call that would only set errno; no result changes.
target_compile_options(korval_core PRIVATE -fno-math-errno)
