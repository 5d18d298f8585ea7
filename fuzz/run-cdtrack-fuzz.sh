#!/bin/sh
# Builds the CD-track fuzz target with clang and runs it for 600 seconds (or
# the seconds given), starting from seed tracks made here by oggenc: stereo,
# mono, another rate and a chained stream.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-600}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMOXEL64_FUZZ=ON -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_cdtrack -j3
work=build-fuzz/cdtrack
rm -rf "$work/seeds"
mkdir -p "$work/seeds" "$work/corpus"
head -c 17640 /dev/urandom > "$work/noise.raw"
oggenc -Q -r -B 16 -C 2 -R 44100 -q 0 "$work/noise.raw" -o "$work/seeds/stereo.ogg"
oggenc -Q -r -B 16 -C 1 -R 44100 -q 0 "$work/noise.raw" -o "$work/seeds/mono.ogg"
oggenc -Q -r -B 16 -C 2 -R 22050 -q 2 "$work/noise.raw" -o "$work/seeds/rate.ogg"
cat "$work/seeds/stereo.ogg" "$work/seeds/mono.ogg" > "$work/seeds/chained.ogg"
LSAN_OPTIONS="suppressions=$(pwd)/fuzz/lsan-suppressions.txt" \
    build-fuzz/fuzz_cdtrack -artifact_prefix="$work/" -max_total_time="$seconds" -max_len=65536 -timeout=20 "$work/corpus" "$work/seeds"
