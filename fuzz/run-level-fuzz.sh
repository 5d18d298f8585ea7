#!/bin/sh
# Builds the level set-up's fuzz target with clang and runs it for 600
# seconds (or the seconds given) from the seed inputs of fuzz/seeds.sh: a
# level picture with ground and its parameter text, a blank picture, an
# oversize one.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-600}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMOXEL64_FUZZ=ON -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_level -j3
work=build-fuzz/level
fuzz/seeds.sh fuzz_level "$work/seeds"
build-fuzz/fuzz_level -max_total_time="$seconds" -timeout=10 -max_len=80000 "$work/seeds"
