#!/bin/sh
# Builds moxel64 and all tests (installing missing Debian packages first) and
# runs the tests.
set -e
cd "$(dirname "$0")"
tools/install-deps.sh
# The tests need the optimised build but no debug information: leaving it
# out takes about a sixth off the build time.  MOXEL64_WARNINGS_AS_ERRORS=ON
# (CI sets it) makes every compiler warning an error; MOXEL64_JOBS=N builds
# and tests N at a time (the number of processors by default).
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DMOXEL64_TESTS=ON -DMOXEL64_BENCH=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="${MOXEL64_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build build-test -j"${MOXEL64_JOBS:-$(nproc)}"
cd build-test
ctest --output-on-failure -j"${MOXEL64_JOBS:-$(nproc)}"
