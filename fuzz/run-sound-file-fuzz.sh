#!/bin/sh
# Builds the sound-file fuzz target with clang and runs it for 600 seconds
# (or the seconds given), starting from seed files made here: a module, a
# plain and a delta-coded sample, a PC-speaker sample and an unknown chunk,
# with every device up, with only the Sound Blaster's mixer and with only
# the UltraSound's voices.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-600}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMOXEL64_FUZZ=ON -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_sound_file -j1
work=build-fuzz/sound-file
mkdir -p "$work/seeds" "$work/corpus"
python3 - "$work/seeds" <<'PY'
import struct, sys
def name(s):
    return s.encode().ljust(32, b'\0')
def sample(tag, nm, loop, data, length=None):
    length = len(data) if length is None else length
    return tag + struct.pack('<I', 48 + len(data)) + name(nm) + struct.pack('<ii', loop, length) + data
def speaker(nm, step, items, loop):
    body = name(nm) + struct.pack('<Iii', step, len(items), loop) + b''.join(struct.pack('<I', i) for i in items)
    return b'SPKR' + struct.pack('<I', 8 + len(body)) + body
def module(nm, count, extra):
    size = 0x454 + len(extra)
    head = b'MOD1' + struct.pack('<I', size) + name(nm)
    head = head.ljust(0x448, b'\0') + struct.pack('<I', count)
    return head.ljust(0x454, b'\0') + extra
def chunk(tag, body):
    return tag + struct.pack('<I', 8 + len(body)) + body
f = (module('tune', 4, bytes(range(16))) + sample(b'GSMP', 'plain', 3, b'abcdefgh')
     + sample(b'GSMD', 'packed', 10, bytes([0x21, 0x03, 0x9A, 0x3C, 0xF1, 0x47]), 11)
     + speaker('beep', 7, [1193, 2386, 0, 597], 2) + chunk(b'XYZW', b'skipped')
     + sample(b'GSMP', 'plain', 0, b'again'))
for flags, seed in ((0x3F, 'all'), (0x38, 'mixer'), (0x32, 'card'), (0x01, 'speaker')):
    open(sys.argv[1] + '/' + seed, 'wb').write(bytes([flags]) + f)
PY
build-fuzz/fuzz_sound_file -artifact_prefix="$work/" -max_total_time="$seconds" -max_len=65536 -timeout=10 "$work/corpus" "$work/seeds"
