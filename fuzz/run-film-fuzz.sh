#!/bin/sh
# Builds the film engine's fuzz target with clang and runs it for 600 seconds
# (or the seconds given), starting from seed films made here in the player's
# layout: 32 x 16 key frames of 8 x 8 fills, with and without 11,025 Hz sound.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-600}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMOXEL64_FUZZ=ON -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_film -j3
work=build-fuzz/film
mkdir -p "$work/seeds"
python3 - "$work/seeds" <<'PY'
import struct, sys
def chunk(cid, body):
    return cid + struct.pack('<I', len(body)) + body + (b'\0' if len(body) & 1 else b'')
def lst(kind, body):
    return b'LIST' + struct.pack('<I', len(body) + 4) + kind + body
def frame(colour):
    # flags 1 (key frame), edge 8, eight fills: bit byte, colour, ..., a second bit byte
    codes = bytearray([0])
    for i in range(8):
        if i == 7:
            codes.append(0)
        codes.append(colour)
    return bytes([1, 8]) + bytes(codes)
def film(frames, audio):
    streams = 2 if audio else 1
    chunks = [chunk(b'00dc', frame(k + 1)) + (chunk(b'01wb', bytes([k]) * 735) if audio else b'') for k in range(frames)]
    size = 12 + max(len(c) for c in chunks) + 8
    avih = struct.pack('<10I', 66666, 0, 0, 0x10, frames, 0, streams, size, 32, 16) + bytes(16)
    strh = lambda t, h, s, r, n, a: t + h + struct.pack('<4I', 0, 0, 0, s) + struct.pack('<6I', r, 0, n, size, 0xFFFFFFFF, a) + struct.pack('<4h', 0, 0, 32, 16)
    vf = struct.pack('<IiiHH4sIiiII', 40, 32, 16, 1, 8, b'MXVC', 512, 0, 0, 256, 0) + bytes(4) + struct.pack('<4H', 0, 0, 0, 0)
    hdrl = chunk(b'avih', avih) + lst(b'strl', chunk(b'strh', strh(b'vids', b'MXVC', 1, 15, frames, 0)) + chunk(b'strf', vf))
    if audio:
        af = struct.pack('<HHIIHHH', 1, 1, 11025, 11025, 1, 8, 0)
        hdrl += lst(b'strl', chunk(b'strh', strh(b'auds', bytes(4), 1, 11025, 0, 1)) + chunk(b'strf', af))
    movi = b''
    for c in chunks:
        rec = lst(b'rec ', c)
        rec += chunk(b'JUNK', bytes(size - len(rec) - 8))
        movi += rec
    body = b'AVI ' + lst(b'hdrl', hdrl) + lst(b'movi', movi)
    return b'RIFF' + struct.pack('<I', len(body)) + body
open(sys.argv[1] + '/sound', 'wb').write(film(12, True))
open(sys.argv[1] + '/silent', 'wb').write(film(8, False))
PY
build-fuzz/fuzz_film -max_total_time="$seconds" -max_len=65536 -timeout=10 "$work/seeds"
