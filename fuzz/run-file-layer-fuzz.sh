#!/bin/sh
# Builds the fuzz targets of the file layer and of the game's file formats
# with clang and runs each for 60 seconds (or the seconds given), starting
# from the seed inputs of fuzz/seeds.sh: ISO images by genisoimage, a small
# pack, a packed file, setup files and a PCX picture by ImageMagick.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMOXEL64_FUZZ=ON -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_cdimage fuzz_pack fuzz_packed_load fuzz_pcx_load fuzz_setup_file -j3
work=build-fuzz/file-layer
for t in fuzz_cdimage fuzz_pack fuzz_packed_load fuzz_pcx_load fuzz_setup_file; do
    fuzz/seeds.sh $t "$work/$t"
done
build-fuzz/fuzz_cdimage -max_total_time="$seconds" -max_len=65536 "$work/fuzz_cdimage"
build-fuzz/fuzz_pack -max_total_time="$seconds" "$work/fuzz_pack"
build-fuzz/fuzz_packed_load -max_total_time="$seconds" -max_len=65536 "$work/fuzz_packed_load"
build-fuzz/fuzz_pcx_load -max_total_time="$seconds" -max_len=65536 "$work/fuzz_pcx_load"
build-fuzz/fuzz_setup_file -max_total_time="$seconds" -max_len=8192 "$work/fuzz_setup_file"
