#!/bin/sh
# Builds the sound-file fuzz target with clang and runs it for 600 seconds
# (or the seconds given), starting from the seed files of fuzz/seeds.sh: a
# module, a plain and a delta-coded sample, a PC-speaker sample and an
# unknown chunk, with every device up, with only the Sound Blaster's mixer
# and with only the UltraSound's voices.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-600}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMOXEL64_FUZZ=ON -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_sound_file -j1
work=build-fuzz/sound-file
fuzz/seeds.sh fuzz_sound_file "$work/seeds"
mkdir -p "$work/corpus"
build-fuzz/fuzz_sound_file -artifact_prefix="$work/" -max_total_time="$seconds" -max_len=65536 -timeout=10 "$work/corpus" "$work/seeds"
