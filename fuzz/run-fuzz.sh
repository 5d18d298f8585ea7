#!/bin/sh
# Builds one fuzz target with clang and runs it for the seconds given,
# starting from the seed inputs of fuzz/seeds.sh, with any further libFuzzer
# options; new inputs go to build-fuzz/work/TARGET/corpus, crashes beside it:
#
#   fuzz/run-fuzz.sh TARGET SECONDS [OPTION...]
set -e
cd "$(dirname "$0")/.."
target=$1
seconds=$2
shift 2
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMOXEL64_FUZZ=ON -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "$target" -j3
work=build-fuzz/work/$target
fuzz/seeds.sh "$target" "$work/seeds"
mkdir -p "$work/corpus"
# Debian's libvorbis loses a few small allocations on some damaged streams.
LSAN_OPTIONS="suppressions=$(pwd)/fuzz/lsan-suppressions.txt" \
    "build-fuzz/$target" -artifact_prefix="$work/" -max_total_time="$seconds" "$@" "$work/corpus" "$work/seeds"
