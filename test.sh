#!/bin/sh
# Builds moxel64 and all tests (installing missing Debian packages first) and
# runs the tests.
set -e
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOXEL64_TESTS=ON -DMOXEL64_BENCH=ON >/dev/null
cmake --build build-test -j"$(nproc)"
cd build-test
ctest --output-on-failure -j"$(nproc)"
