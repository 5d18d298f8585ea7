#!/bin/sh
# Builds the CD-track fuzz target with clang and runs it for 600 seconds (or
# the seconds given), starting from the seed tracks of fuzz/seeds.sh, made by
# oggenc: stereo, mono, another rate (as a user's host file) and a chained
# stream.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-600}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMOXEL64_FUZZ=ON -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_cdtrack -j3
work=build-fuzz/cdtrack
fuzz/seeds.sh fuzz_cdtrack "$work/seeds"
mkdir -p "$work/corpus"
LSAN_OPTIONS="suppressions=$(pwd)/fuzz/lsan-suppressions.txt" \
    build-fuzz/fuzz_cdtrack -artifact_prefix="$work/" -max_total_time="$seconds" -max_len=65536 -timeout=20 "$work/corpus" "$work/seeds"
