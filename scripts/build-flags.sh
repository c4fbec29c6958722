# The two builds' settings, for scripts/demo, scripts/window and scripts/test
# (sourced). `build` is the plain build (GCC): the demo's and the window's
# program, and the plain tests; `build-sanitize` is the sanitizer build
# (clang with AddressSanitizer and UndefinedBehaviorSanitizer), which is also
# the fuzz targets' build.
#
# Both compile only what their steps run: no benchmarks, and debug
# information only as far as a report needs it (none in the plain build, line
# tables where the sanitizers and libFuzzer print stacks). They compile in
# batches of up to 32 files (unity builds), which parse the shared headers and
# compile the templates they use once a batch (with the test programs in
# batches of sixteen, the two builds cost a sixth less than in batches of
# eight). A batch hides a file that compiles only after another file of the
# batch: the sanitizer build compiles the test programs' files one by one
# (after gtest precompiled, which costs less than batches and a check of each
# file alone together), and scripts/compile-alone then compiles each other
# file alone. The sanitizer build instruments everything for libFuzzer's
# coverage, so the libraries are compiled twice, not three times.
flags_plain=(-DWERROR=ON -DBENCHMARKS=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=32 -DCMAKE_BUILD_TYPE=RelWithDebInfo
             "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG")
flags_sanitize=(-DWERROR=ON -DBENCHMARKS=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=32 -DTEST_UNITY_BUILD=OFF
                -DCMAKE_BUILD_TYPE=RelWithDebInfo
                -DFUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
                "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" -DFUZZ_RUNS=5000 -DFUZZ_SECONDS=12)
dir_plain=build
dir_sanitize=build-sanitize
# configure plain|sanitize
configure() {
  local -n flags=flags_$1 dir=dir_$1
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
}
