#!/bin/sh
# Builds the fuzz targets of the file layer and of the game's file formats
# with clang and runs each for 60 seconds (or the seconds given), starting
# from seed inputs made here: ISO images by genisoimage, a small pack, a
# packed file, setup files and a PCX picture by ImageMagick.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMOXEL64_FUZZ=ON -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_cdimage fuzz_pack fuzz_packed_load fuzz_pcx_load fuzz_setup_file -j3
work=build-fuzz/file-layer
rm -rf "$work/src"
mkdir -p "$work/src/FMV/SUB" "$work/cd" "$work/pack" "$work/packed" "$work/pcx" "$work/setup"
printf 'film' > "$work/src/FMV/LOGO1.AVI"
printf 'deeper' > "$work/src/FMV/SUB/X.DAT"
printf 'read me' > "$work/src/README.TXT"
genisoimage -quiet -no-pad -o "$work/seed.iso" "$work/src"
# Cooked and raw seeds: a flag byte, then the image from sector 16 on.
{ printf '\000'; tail -c +32769 "$work/seed.iso"; } > "$work/cd/seed-cooked"
{ printf '\001'; tail -c +32769 "$work/seed.iso"; } > "$work/cd/seed-raw"
{ printf '\002'; cat "$work/seed.iso"; } > "$work/cd/seed-whole"
# A pack of two members: "A\B.DAT" (3 bytes) and "C.TXT" (2 bytes).
printf 'MXLPAK01\002\000\000\000\007\000A\\B.DAT\064\000\000\000\003\000\000\000\000\000\041\033\005\000C.TXT\067\000\000\000\002\000\000\000\000\000\000\000abcde' \
    > "$work/pack/seed"
# The game's packed files (flag byte: magic first, a heap buffer of 1,025
# bytes): the worked example "abcabcabc" and a plain file.
printf '\202\000\004\373\100\000\000\011\000\000\000\002abc\205\002' > "$work/packed/abc"
printf '\000\000\000plain file bytes' > "$work/packed/plain"
# Setup files (two bytes choose the slots' roster records first): a whole
# block of zeros with the display mode 1 and music volume 10, a short one,
# and the packed example.
{ printf '\000\000'; head -c 4076 /dev/zero; printf '\012\000\000\000'; head -c 16 /dev/zero; printf '\001\000\000\000'; head -c 724 /dev/zero; } > "$work/setup/whole"
printf '\033\002ALPHA   ' > "$work/setup/short"
printf '\200\000\373\100\000\000\011\000\000\000\002abc\205\002' > "$work/setup/packed"
# A small 256-colour PCX picture (flag byte: the any-size decoder, 257 bytes).
/usr/bin/convert -size 32x8 gradient:red-blue +dither -colors 8 -type Palette -depth 8 "$work/small.pcx"
{ printf '\000\000\001'; cat "$work/small.pcx"; } > "$work/pcx/small"
build-fuzz/fuzz_cdimage -max_total_time="$seconds" -max_len=65536 "$work/cd"
build-fuzz/fuzz_pack -max_total_time="$seconds" "$work/pack"
build-fuzz/fuzz_packed_load -max_total_time="$seconds" -max_len=65536 "$work/packed"
build-fuzz/fuzz_pcx_load -max_total_time="$seconds" -max_len=65536 "$work/pcx"
build-fuzz/fuzz_setup_file -max_total_time="$seconds" -max_len=8192 "$work/setup"
