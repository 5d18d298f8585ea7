#!/bin/sh
# Builds the film engine's fuzz target with clang and runs it for 600 seconds
# (or the seconds given), starting from the seed films of fuzz/seeds.sh in
# the player's layout: 32 x 16 key frames of 8 x 8 fills, with and without
# 11,025 Hz sound.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-600}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMOXEL64_FUZZ=ON -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_film -j3
work=build-fuzz/film
fuzz/seeds.sh fuzz_film "$work/seeds"
build-fuzz/fuzz_film -max_total_time="$seconds" -max_len=65536 -timeout=10 "$work/seeds"
