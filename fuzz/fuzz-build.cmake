# Initial cache for a fuzzing build directory:
#   cmake -C fuzz/fuzz-build.cmake -S . -B build-fuzz
#   cmake --build build-fuzz --target fuzz_targets
# Every library the targets link is instrumented for libFuzzer's coverage and built
# with AddressSanitizer and UndefinedBehaviorSanitizer, which stop at the first finding.
# The main build is untouched: this only ever seeds a build directory of its own.
set(CMAKE_C_COMPILER clang CACHE STRING "")
set(CMAKE_CXX_COMPILER clang++ CACHE STRING "")
set(_zentrel_fuzz_flags
    "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g")
set(CMAKE_C_FLAGS "${_zentrel_fuzz_flags}" CACHE STRING "")
set(CMAKE_CXX_FLAGS "${_zentrel_fuzz_flags}" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS "-fsanitize=address,undefined" CACHE STRING "")
set(CMAKE_SHARED_LINKER_FLAGS "-fsanitize=address,undefined" CACHE STRING "")
set(CMAKE_MODULE_LINKER_FLAGS "-fsanitize=address,undefined" CACHE STRING "")
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "")
set(ZENTREL_FUZZ ON CACHE BOOL "")
set(ZENTREL_QT OFF CACHE BOOL "")
set(ZENTREL_BENCH OFF CACHE BOOL "")
