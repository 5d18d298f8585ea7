#!/bin/sh
# Builds moxel64 (installing missing Debian packages first) and starts it;
# arguments are passed to the program.
set -e
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
cmake --build build --target moxel64 -j"$(nproc)"
exec build/moxel64 "$@"
