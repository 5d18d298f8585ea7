#!/bin/sh
# Builds the sample-bank fuzz target with clang and runs it for 600 seconds
# (or the seconds given), starting from the seed banks of fuzz/seeds.sh: a
# bank for the bank load, the same for the resampling loader down and up,
# and a packed file.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-600}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMOXEL64_FUZZ=ON -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_sample_bank -j3
work=build-fuzz/sample-bank
fuzz/seeds.sh fuzz_sample_bank "$work/seeds"
build-fuzz/fuzz_sample_bank -max_total_time="$seconds" -max_len=65536 -timeout=10 "$work/seeds"
