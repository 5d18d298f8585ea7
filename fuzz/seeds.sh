#!/bin/sh
# Makes the seed inputs of one fuzz target in a folder:
#
#   fuzz/seeds.sh TARGET FOLDER [PROGRAM]
#
# and, with PROGRAM, runs it on the folder (the smoke run of the normal
# build runs each target's plain executable so) with a temporary folder of
# its own, and fails when the program leaves anything there.  The run-*.sh scripts take
# their seeds from here.  Every seed is made in well under a second, with
# Python and the Debian tools the tests use.
set -e
target=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

case "$target" in
fuzz_cdimage)
    mkdir -p "$scratch/src/FMV/SUB" "$scratch/src/DOCS" "$scratch/src/EMPTY"
    printf 'film' > "$scratch/src/FMV/LOGO1.AVI"
    printf 'deeper' > "$scratch/src/FMV/SUB/X.DAT"
    printf 'read me' > "$scratch/src/README.TXT"
    printf 'the manual' > "$scratch/src/DOCS/MANUAL.TXT"
    genisoimage -quiet -no-pad -o "$scratch/seed.iso" "$scratch/src"
    # A flag byte, then the image: cooked and raw from sector 16 on, whole,
    # and whole as a user's MOXEL.QDX in a host folder.
    { printf '\000'; tail -c +32769 "$scratch/seed.iso"; } > "$out/seed-cooked"
    { printf '\001'; tail -c +32769 "$scratch/seed.iso"; } > "$out/seed-raw"
    { printf '\002'; cat "$scratch/seed.iso"; } > "$out/seed-whole"
    { printf '\004'; cat "$scratch/seed.iso"; } > "$out/seed-host-file"
    # The same with damaged directory entries: LOGO1.AVI marked as a
    # directory, FMV\SUB placed on the volume descriptor.  And the directory
    # tree against the path table: FMV's and the root's sectors swapped in
    # the little-endian table, FMV's length running into FMV\SUB laid out
    # after it, SUB's shorter than its records.  And the directory laid out
    # last given a length that runs into the files' data, FMV's and DOCS's
    # entries given each other's sectors.  And that directory given two
    # sectors in its entry and its own record, the data after it 60 records
    # of 34 bytes and zeros: a byte changed in the last 8 would begin a
    # record that runs past the sector, and past the directory's bytes.
    # And first sectors of directories that break the rule of their records:
    # FMV's ".." record 33 bytes long, DOCS's MANUAL.TXT cut to 34 bytes in
    # its identifier, a stray length byte after EMPTY's last record; and, in a
    # host file, the root's README.TXT given a length of 33.
    python3 - "$scratch/seed.iso" "$out/seed-damaged-entries" "$out/seed-tree-damage" "$out/seed-into-data" \
        "$out/seed-into-records" "$out/seed-first-sectors" "$out/seed-root-first-sector" <<'PY'
import struct, sys
seed = open(sys.argv[1], "rb").read()
def record(image, name):
    key = bytes([len(name)]) + name
    at = image.find(key)
    while at < 32 or image[at - 32] < 33 + len(name):
        at = image.find(key, at + 1)
    return at - 32
def both_endian(image, at, n):
    image[at:at + 8] = struct.pack("<I", n) + struct.pack(">I", n)
image = bytearray(seed)
image[record(image, b"LOGO1.AVI;1") + 25] |= 2
both_endian(image, record(image, b"SUB") + 2, 16)
open(sys.argv[2], "wb").write(b"\002" + image)
image = bytearray(seed)
table = struct.unpack_from("<I", image, 32768 + 140)[0] * 2048
fmv_entry = table + 10  # the root's record takes 10 bytes
root, fmv = struct.unpack_from("<I", image, table + 2)[0], struct.unpack_from("<I", image, fmv_entry + 2)[0]
struct.pack_into("<I", image, table + 2, fmv)
struct.pack_into("<I", image, fmv_entry + 2, root)
both_endian(image, record(image, b"FMV") + 10, 4096)
both_endian(image, record(image, b"SUB") + 10, 100)
open(sys.argv[3], "wb").write(b"\002" + image)
image = bytearray(seed)
extent = lambda name: struct.unpack_from("<I", image, record(image, name) + 2)[0]
last = max([b"FMV", b"SUB", b"DOCS", b"EMPTY"], key=extent)
both_endian(image, record(image, last) + 10, 3 * 2048)
fmv, docs = extent(b"FMV"), extent(b"DOCS")
both_endian(image, record(image, b"FMV") + 2, docs)
both_endian(image, record(image, b"DOCS") + 2, fmv)
open(sys.argv[4], "wb").write(b"\004" + image)
image = bytearray(seed)
both_endian(image, record(image, last) + 10, 2 * 2048)
both_endian(image, extent(last) * 2048 + 10, 2 * 2048)
one = bytes([34]) + bytes(17) + bytes([95, 6, 15, 12, 30, 20, 0]) + bytes(3) + bytes([1, 0, 0, 1, 1]) + b"A"
assert len(one) == 34
at = (extent(last) + 1) * 2048
image[at:at + 2048] = one * 60 + bytes(8)
open(sys.argv[5], "wb").write(b"\002" + image)
image = bytearray(seed)
fmv, empty, manual = extent(b"FMV") * 2048, extent(b"EMPTY") * 2048, record(image, b"MANUAL.TXT;1")
image[fmv + 34] = 33
image[manual] = 34
end = empty
while image[end] != 0:
    end += image[end]
image[end] = 40
open(sys.argv[6], "wb").write(b"\002" + image)
image = bytearray(seed)
image[record(image, b"README.TXT;1")] = 33
open(sys.argv[7], "wb").write(b"\004" + image)
PY
    # Files and a folder named with dots only, kept as they are: in the
    # root, in FMV and in another folder.  And a folder of two sectors whose
    # second holds its records and then a stray length byte, or begins with
    # a record length of 33.
    mkdir -p "$scratch/dots/FMV" "$scratch/dots/OTHER/..." "$scratch/many/MANY"
    for name in ... FMV/... FMV/PLAY.EXE OTHER/.... OTHER/..x OTHER/.../IN.DAT; do
        printf '%s' "$name" > "$scratch/dots/$name"
    done
    genisoimage -quiet -no-pad -untranslated-filenames -o "$scratch/dots.iso" "$scratch/dots" 2>/dev/null
    { printf '\002'; cat "$scratch/dots.iso"; } > "$out/seed-dots"
    for i in $(seq 10 69); do : > "$scratch/many/MANY/REEL$i.AVI"; done
    genisoimage -quiet -no-pad -o "$scratch/many.iso" "$scratch/many"
    python3 - "$scratch/many.iso" "$out/seed-later-sector" "$out/seed-later-sector-first" <<'PY'
import struct, sys
image = bytearray(open(sys.argv[1], "rb").read())
key = bytes([4]) + b"MANY"
at = image.find(key) - 32
while image[at] < 37:
    at = image.find(key, at + 33) - 32
second = (struct.unpack_from("<I", image, at + 2)[0] + 1) * 2048
end = second
while image[end] != 0:
    end += image[end]
assert second < end < second + 2048 - 40
first = bytearray(image)
image[end] = 40
open(sys.argv[2], "wb").write(b"\002" + image)
first[second] = 33
open(sys.argv[3], "wb").write(b"\002" + first)
PY
    ;;
fuzz_pack)
    # A pack of two members: "A\B.DAT" (3 bytes) and "C.TXT" (2 bytes).
    printf 'MXLPAK01\002\000\000\000\007\000A\\B.DAT\064\000\000\000\003\000\000\000\000\000\041\033\005\000C.TXT\067\000\000\000\002\000\000\000\000\000\000\000abcde' \
        > "$out/seed"
    ;;
fuzz_packed_load)
    # Flag byte: magic first, a heap buffer of 1,025 bytes; the worked
    # example "abcabcabc" and a plain file.
    printf '\202\000\004\373\100\000\000\011\000\000\000\002abc\205\002' > "$out/abc"
    printf '\000\000\000plain file bytes' > "$out/plain"
    ;;
fuzz_pcx_load)
    # A small 256-colour PCX picture (flag byte: the any-size decoder, 257
    # bytes), and the same into the landscape decoder.
    /usr/bin/convert -size 32x8 gradient:red-blue +dither -colors 8 -type Palette -depth 8 "$scratch/small.pcx"
    { printf '\000\000\001'; cat "$scratch/small.pcx"; } > "$out/small"
    { printf '\001\000\000'; cat "$scratch/small.pcx"; } > "$out/landscape"
    ;;
fuzz_setup_file)
    # Two bytes choose the slots' roster records first: a whole block of
    # zeros with the display mode 1 and music volume 10, a short one, and
    # the packed example.
    { printf '\000\000'; head -c 4076 /dev/zero; printf '\012\000\000\000'; head -c 16 /dev/zero; printf '\001\000\000\000'; head -c 724 /dev/zero; } > "$out/whole"
    printf '\033\002ALPHA   ' > "$out/short"
    printf '\200\000\373\100\000\000\011\000\000\000\002abc\205\002' > "$out/packed"
    ;;
fuzz_sample_bank)
    python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
# A bank: two tables of 256 offsets (start, end) into the data after them,
# three samples, the rest of the table empty.
data = bytes((i * 37) & 0xFF for i in range(600))
starts = [0x800, 0x800 + 200, 0x800 + 450] + [0] * 253
ends = [0x800 + 200, 0x800 + 450, 0x800 + 600] + [0] * 253
bank = struct.pack('<256I', *starts) + struct.pack('<256I', *ends) + data
rates = lambda a, b: struct.pack('<HH', a - 1000, b - 1000)
open(out + '/bank', 'wb').write(bytes([0]) + rates(1000, 1000) + bank)
open(out + '/resampled', 'wb').write(bytes([1]) + rates(22050, 11025) + bank)
open(out + '/upsampled', 'wb').write(bytes([1]) + rates(8000, 11025) + bank)
open(out + '/packed', 'wb').write(bytes([0x80]) + rates(1000, 1000) + bytes([0xFB, 0x40, 0, 0, 9, 0, 0, 0, 2]) + b'abc' + bytes([0x85, 2]))
PY
    ;;
fuzz_le)
    # Any bytes: each input is also spliced over a well-formed executable.
    printf '' > "$out/empty"
    printf 'MZ\000\000' > "$out/stub"
    ;;
fuzz_level)
    python3 - "$out" <<'PY'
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
# Options, bombs, the parameter text's length and the text, then "R" and
# rows of runs: 400 rows of sky over ground.
text = b'2,0,3,1,2,5'
for name, opts, bombs, pic in (('hill', 0x11, 6, b'R' + rows(200)),
                               ('random', 0x2B, 30, b'R' + rows(150)),
                               ('blank', 0x01, 3, b'R' + rows(400)),
                               ('oversize', 0, 0, b'R' + bytes(70000))):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(bytes([opts, bombs & 0xFF, len(text), 0]) + text + pic)
PY
    ;;
fuzz_film)
    python3 - "$out" <<'PY'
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
    # One record of the suggested size per frame: a "rec " list padded with
    # a JUNK chunk inside it, and an index entry per chunk.
    movi = index = b''
    for c in chunks:
        rec = lst(b'rec ', c)
        rec += chunk(b'JUNK', bytes(size - len(rec) - 8))
        rec = rec[:4] + struct.pack('<I', size - 8) + rec[8:]
        at, p = 4 + len(movi) + 12, 0
        while p + 8 <= len(c):
            n = struct.unpack('<I', c[p + 4:p + 8])[0]
            index += c[p:p + 4] + struct.pack('<3I', 0x10, at + p, n)
            p += 8 + n + (n & 1)
        movi += rec
    body = b'AVI ' + lst(b'hdrl', hdrl) + lst(b'movi', movi) + chunk(b'idx1', index)
    return b'RIFF' + struct.pack('<I', len(body)) + body
open(sys.argv[1] + '/sound', 'wb').write(film(12, True))
open(sys.argv[1] + '/silent', 'wb').write(film(8, False))
PY
    ;;
fuzz_sound_file)
    python3 - "$out" <<'PY'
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
    ;;
fuzz_cdtrack)
    # Stereo, mono, another rate and a chained stream, from a short noise;
    # the flag byte before each track chooses the host-file path with bit 0.
    head -c 17640 /dev/urandom > "$scratch/noise.raw"
    oggenc -Q -r -B 16 -C 2 -R 44100 -q 0 "$scratch/noise.raw" -o "$scratch/stereo.ogg"
    oggenc -Q -r -B 16 -C 1 -R 44100 -q 0 "$scratch/noise.raw" -o "$scratch/mono.ogg"
    oggenc -Q -r -B 16 -C 2 -R 22050 -q 2 "$scratch/noise.raw" -o "$scratch/rate.ogg"
    { printf '\000'; cat "$scratch/stereo.ogg"; } > "$out/stereo"
    { printf '\000'; cat "$scratch/mono.ogg"; } > "$out/mono"
    { printf '\001'; cat "$scratch/rate.ogg"; } > "$out/rate-host-file"
    { printf '\000'; cat "$scratch/stereo.ogg" "$scratch/mono.ogg"; } > "$out/chained"
    ;;
*)
    echo "fuzz/seeds.sh: no seeds for $target" >&2
    exit 2
    ;;
esac

if [ -n "$3" ]; then
    # With a temporary folder of its own, which it must leave as it found it.
    mkdir "$scratch/tmp"
    TMPDIR="$scratch/tmp" "$3" "$out"
    left=$(ls -A "$scratch/tmp")
    if [ -n "$left" ]; then
        echo "fuzz/seeds.sh: $3 left in the temporary folder: $left" >&2
        exit 1
    fi
fi
