#!/bin/sh
# Builds the level set-up's fuzz target with clang and runs it for 600
# seconds (or the seconds given) from seed inputs made here: a level picture
# with ground and its parameter text, a blank picture, an oversize one.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-600}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMOXEL64_FUZZ=ON -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_level -j3
work=build-fuzz/level
mkdir -p "$work/seeds"
# Options 0, no bombs, a 11-byte text, then "R" and rows of runs: 400 rows
# of sky (two runs of 63 and one of ...) are enough for the decoder.
python3 - "$work/seeds" <<'PY'
import sys, os
out = sys.argv[1]
def rows(top):
    data = b''
    for y in range(400):
        v = 7 if y >= top else 128
        left = 960
        while left:
            n = min(63, left)
            data += bytes([0xC0 | n, v])
            left -= n
    return data
text = b'2,0,3,1,2,5'
for name, opts, bombs, pic in (('hill', 0x11, 6, b'R' + rows(200)),
                               ('random', 0x2B, 30, b'R' + rows(150)),
                               ('blank', 0x01, 3, b'R' + rows(400)),
                               ('oversize', 0, 0, b'R' + bytes(70000))):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(bytes([opts, bombs & 0xFF, len(text), 0]) + text + pic)
PY
build-fuzz/fuzz_level -max_total_time="$seconds" -timeout=10 -max_len=80000 "$work/seeds"
