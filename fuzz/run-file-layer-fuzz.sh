#!/bin/sh
# Runs the fuzz targets of the file layer and of the game's file formats for
# 60 seconds each (or the seconds given), from the seeds of fuzz/seeds.sh:
# ISO images by genisoimage, a small pack, a packed file, setup files and a
# PCX picture by ImageMagick.
set -e
run="$(dirname "$0")/run-fuzz.sh"
seconds=${1:-60}
"$run" fuzz_cdimage "$seconds" -max_len=65536
"$run" fuzz_pack "$seconds"
"$run" fuzz_packed_load "$seconds" -max_len=65536
"$run" fuzz_pcx_load "$seconds" -max_len=65536
"$run" fuzz_setup_file "$seconds" -max_len=8192
