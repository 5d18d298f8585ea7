// MSCDEX over int 2Fh, the CD device requests and the CD-audio player.
#include "pc/cd/cd.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vorbis/vorbisfile.h>

#include "pc/vfs/vfs.h"
#include "runtime/rt.h"

CdPlayState g_cd;
CdTrack g_trk[CD_MAX_TRACKS + 1];
i32 g_ntrk;
u32 g_leadout;
u8 g_toc_done;

// ---------------------------------------------------------------------------
// Ogg files

// A track file held whole in memory, with the read position of the decoder
// that reads it through the callbacks below.
struct OggFile {
    u8* data;
    size_t size;
    size_t pos;
    OggVorbis_File vf;
    bool open;  // vf holds a decoder
};

enum OggResult { OGG_OK, OGG_UNREADABLE, OGG_UNDECODABLE };

// The loaded track of the player, its stream length, how far into the
// stream it has decoded and a block of decoded stereo frames that the player
// hands out one at a time.
static constexpr int DECODE_BLOCK = 1024;
static OggFile* g_cd_ogg;
static u64 g_cd_length;
static u64 g_cd_decoded;
static i16 g_cd_block[DECODE_BLOCK][2];
static int g_cd_block_n, g_cd_block_i;
static bool g_cd_ended;

static size_t ogg_mem_read(void* out, size_t size, size_t count, void* src) {
    OggFile* f = (OggFile*)src;
    if (size == 0) return 0;
    size_t n = (f->size - f->pos) / size;
    if (n > count) n = count;
    memcpy(out, f->data + f->pos, n * size);
    f->pos += n * size;
    return n;
}

static int ogg_mem_seek(void* src, ogg_int64_t offset, int whence) {
    OggFile* f = (OggFile*)src;
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (ogg_int64_t)f->pos : (ogg_int64_t)f->size;
    if (offset < -base || offset > (ogg_int64_t)f->size - base) return -1;
    f->pos = (size_t)(base + offset);
    return 0;
}

static long ogg_mem_tell(void* src) { return (long)((OggFile*)src)->pos; }

static void ogg_close(OggFile* f) {
    if (!f) return;
    if (f->open) ov_clear(&f->vf);
    free(f->data);
    free(f);
}

static const char* vorbis_error_text(int e) {
    switch (e) {
    case OV_ENOTVORBIS: return "not an Ogg Vorbis stream";
    case OV_EVERSION: return "unsupported Vorbis version";
    case OV_EBADHEADER: return "damaged Vorbis header";
    case OV_EREAD: return "cannot be read";
    }
    return "cannot be decoded";
}

// The Ogg page checksum: CRC-32 with polynomial 04C11DB7h, most significant
// bit first, starting from 0.
static u32 ogg_crc(const u8* p, size_t n, u32 crc) {
    static u32 table[256];
    static bool built = false;
    if (!built) {
        for (u32 i = 0; i < 256; i++) {
            u32 r = i << 24;
            for (int k = 0; k < 8; k++) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            table[i] = r;
        }
        built = true;
    }
    for (size_t i = 0; i < n; i++) crc = (crc << 8) ^ table[(crc >> 24) ^ p[i]];
    return crc;
}

// Checks the page structure of a whole Ogg file before any decoding: every
// page complete with a correct checksum, the last one marked as the end of
// the stream.  A damaged or truncated file never reaches the decoder.
// Returns nullptr when sound, else the reason.
static const char* ogg_check(const u8* d, size_t size, char* why, size_t why_size) {
    if (size < 4 || memcmp(d, "OggS", 4) != 0) return "not an Ogg file";
    size_t pos = 0;
    bool eos = false;
    while (pos < size) {
        size_t left = size - pos;
        if (left < 27) return "truncated";
        const u8* h = d + pos;
        if (memcmp(h, "OggS", 4) != 0 || h[4] != 0) {
            snprintf(why, why_size, "damaged (no page at byte %zu)", pos);
            return why;
        }
        size_t nseg = h[26];
        if (left < 27 + nseg) return "truncated";
        size_t body = 0;
        for (size_t i = 0; i < nseg; i++) body += h[27 + i];
        size_t page = 27 + nseg + body;
        if (left < page) return "truncated";
        static const u8 zero[4] = {0, 0, 0, 0};
        u32 crc = ogg_crc(h, 22, 0);
        crc = ogg_crc(zero, 4, crc);
        crc = ogg_crc(h + 26, page - 26, crc);
        u32 stored = (u32)h[22] | (u32)h[23] << 8 | (u32)h[24] << 16 | (u32)h[25] << 24;
        if (crc != stored) {
            snprintf(why, why_size, "damaged (bad checksum in the page at byte %zu)", pos);
            return why;
        }
        eos = h[5] & 4;
        pos += page;
    }
    return eos ? nullptr : "truncated (the stream has no end)";
}

// Reads a track file whole (bounded in size) and opens a decoder on it that
// reads from memory.  Logs the file and the reason of any failure.
static OggResult ogg_open(const char* path, OggFile*& out) {
    out = nullptr;
    VfsFile* vf = vfs_open(path, "rb");
    if (!vf) {
        rt_log("CD: %s: cannot be opened", path);
        return OGG_UNREADABLE;
    }
    i64 size = vfs_size(vf);
    if (size < 0 || size > CD_MAX_FILE_BYTES) {
        vfs_close(vf);
        if (size < 0) rt_log("CD: %s: cannot be read", path);
        else rt_log("CD: %s: too large (%lld bytes, at most %lld)", path, (long long)size, (long long)CD_MAX_FILE_BYTES);
        return size < 0 ? OGG_UNREADABLE : OGG_UNDECODABLE;
    }
    OggFile* f = (OggFile*)calloc(1, sizeof(OggFile));
    if (f) f->data = (u8*)malloc(size > 0 ? (size_t)size : 1);
    if (!f || !f->data) {
        vfs_close(vf);
        ogg_close(f);
        rt_log("CD: %s: out of memory", path);
        return OGG_UNDECODABLE;
    }
    i64 got = 0;
    while (got < size) {
        u32 want = size - got > (1 << 20) ? (1u << 20) : (u32)(size - got);
        size_t n = vfs_read(vf, f->data + got, want);
        if (n == 0) break;
        got += n;
    }
    vfs_close(vf);
    if (got != size) {
        rt_log("CD: %s: cannot be read", path);
        ogg_close(f);
        return OGG_UNREADABLE;
    }
    f->size = (size_t)size;
    char why[96];
    if (const char* bad = ogg_check(f->data, f->size, why, sizeof why)) {
        rt_log("CD: %s: %s", path, bad);
        ogg_close(f);
        return OGG_UNDECODABLE;
    }
    static const ov_callbacks from_memory = {ogg_mem_read, ogg_mem_seek, nullptr, ogg_mem_tell};
    int error = ov_open_callbacks(f, &f->vf, nullptr, 0, from_memory);
    if (error != 0) {
        rt_log("CD: %s: %s", path, vorbis_error_text(error));
        ogg_close(f);
        return OGG_UNDECODABLE;
    }
    f->open = true;
    out = f;
    return OGG_OK;
}

// The stream's length in sample frames; 0 when it has none or when it does
// not fit the 32-bit sample positions of a disc.
static u64 ogg_length(OggFile* f) {
    ogg_int64_t len = ov_pcm_total(&f->vf, -1);
    return len > 0 && len < 0xFFFFFFFFll ? (u64)len : 0;
}

// ---------------------------------------------------------------------------
// Player state

static void cd_unload() {
    ogg_close(g_cd_ogg);
    g_cd_ogg = nullptr;
    g_cd.file = nullptr;
    g_cd.decoder = nullptr;
    g_cd_length = g_cd_decoded = 0;
    g_cd_block_n = g_cd_block_i = 0;
    g_cd_ended = false;
}

static void cd_full_stop() {
    g_cd.playing = 0;
    g_cd.paused = 0;
    cd_unload();
    g_cd.loaded = 0;
}

void cd_init() {
    cd_unload();
    g_cd = CdPlayState{};
    memset(g_cd.volume, 255, sizeof g_cd.volume);
    g_toc_done = 0;
}

void cd_toc() {
    if (g_toc_done) return;
    memset(g_trk, 0, sizeof g_trk);
    i64 data_sectors = vfs_cd_sectors();
    if (data_sectors < 0) data_sectors = 0;
    if (data_sectors > 0xFFFFFFFFll) data_sectors = 0xFFFFFFFFll;
    g_ntrk = 1;
    g_trk[1].start = 0;
    g_trk[1].sectors = (u32)data_sectors;
    u64 running = (u64)data_sectors;
    for (int k = 1; k <= CD_MAX_TRACKS - 1; k++) {
        char name[16], stored[64];
        snprintf(name, sizeof name, "MOXEL%d.OGG", k);
        if (!vfs_find_name(vfs_game_dir(), name, stored, sizeof stored)) break;
        CdTrack& t = g_trk[k + 1];
        int n = snprintf(t.path, sizeof t.path, "%s/%s", vfs_game_dir(), stored);
        if (n < 0 || (size_t)n >= sizeof t.path) {
            rt_log("CD: the path of %s is too long", stored);
            t.path[0] = 0;
            break;
        }
        OggFile* f;
        OggResult r = ogg_open(t.path, f);
        if (r == OGG_UNREADABLE) {
            t.path[0] = 0;
            break;
        }
        u64 sectors = 0;
        if (r == OGG_OK) {
            sectors = (ogg_length(f) + CD_FRAMES_PER_SECTOR - 1) / CD_FRAMES_PER_SECTOR;
            if (sectors == 0) rt_log("CD: %s: the stream has no length (damaged or truncated)", t.path);
            ogg_close(f);
        }
        // The whole disc stays addressable in 32-bit sectors.
        if (running + sectors > 0xFFFFFFFFull) sectors = 0xFFFFFFFFull - running;
        t.start = (u32)running;
        t.sectors = (u32)sectors;
        running += sectors;
        g_ntrk = k + 1;
    }
    g_leadout = (u32)running;
    g_toc_done = 1;
    rt_log("CD: %d tracks, %u sectors", g_ntrk, g_leadout);
}

// The highest track from 2 up whose start is at or before sector s, else 1.
static int cd_track_at(u32 s) {
    for (int n = g_ntrk; n >= 2; n--)
        if (g_trk[n].start <= s) return n;
    return 1;
}

// Opens the loaded track's file and positions it at `offset` frames.
static void cd_load(int track, u64 offset) {
    cd_unload();
    g_cd.loaded = track;
    const CdTrack& t = g_trk[track];
    if (!t.path[0]) return;
    OggFile* f;
    if (ogg_open(t.path, f) != OGG_OK) return;
    u64 len = ogg_length(f);
    // A position in the padding of the last sector, past the stream's end,
    // simply plays silence.
    if (offset != 0 && offset < len && ov_pcm_seek(&f->vf, (ogg_int64_t)offset) != 0) {
        rt_log("CD: %s: cannot seek to sample %llu", t.path, (unsigned long long)offset);
        ogg_close(f);
        return;
    }
    g_cd_ogg = f;
    g_cd.file = f->data;
    g_cd.decoder = &f->vf;
    g_cd_length = len;
    g_cd_decoded = offset;
}

// Which of a stream's channels are played as left and right: mono on both
// sides, otherwise the front pair in the Vorbis channel order.
static void stereo_pair(int channels, int& left, int& right) {
    left = 0;
    right = channels == 1 ? 0 : (channels == 3 || (channels >= 5 && channels <= 8)) ? 2 : 1;
}

// Decodes the next block of the loaded track into g_cd_block as stereo.
// Returns the frames decoded, 0 at the end of the stream or on a decoding
// error.
static int cd_decode_block(int want) {
    static i16 pcm[DECODE_BLOCK * 2];
    // Gaps in the stream are skipped; many in a row end it.
    for (int holes = 0; holes < 64; holes++) {
        vorbis_info* vi = ov_info(g_cd.decoder, -1);
        if (!vi || vi->channels < 1) return 0;
        // Room for whole frames even when the next link has more channels;
        // frames past `want` lie beyond the stream's length and are dropped.
        int frame_bytes = 2 * vi->channels;
        int bytes = (int)sizeof pcm / frame_bytes * frame_bytes;
        int link = 0;
        long got = ov_read(g_cd.decoder, (char*)pcm, bytes, 0, 2, 1, &link);
        if (got == OV_HOLE) continue;
        if (got <= 0) return 0;
        // The stream's channel count may change from one link to the next.
        vi = ov_info(g_cd.decoder, link);
        if (!vi || vi->channels < 1) return 0;
        int channels = vi->channels;
        int frames = (int)(got / (2 * channels));
        if (frames > want) frames = want;
        int left, right;
        stereo_pair(channels, left, right);
        for (int i = 0; i < frames; i++) {
            g_cd_block[i][0] = pcm[i * channels + left];
            g_cd_block[i][1] = pcm[i * channels + right];
        }
        return frames;
    }
    return 0;
}

// The next frame of the loaded track; silence past the stream's length or
// when the decoder yields nothing.
static void cd_decode_frame(i16 out[2]) {
    if (!g_cd.decoder || g_cd_ended) return;
    if (g_cd_block_i >= g_cd_block_n) {
        u64 left = g_cd_length > g_cd_decoded ? g_cd_length - g_cd_decoded : 0;
        int want = left < (u64)DECODE_BLOCK ? (int)left : DECODE_BLOCK;
        int got = want > 0 ? cd_decode_block(want) : 0;
        if (got <= 0) {
            g_cd_ended = true;
            return;
        }
        g_cd_decoded += (u64)got;
        g_cd_block_n = got;
        g_cd_block_i = 0;
    }
    out[0] = g_cd_block[g_cd_block_i][0];
    out[1] = g_cd_block[g_cd_block_i][1];
    g_cd_block_i++;
}

static inline i16 clip16(int v) { return (i16)(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

void cd_mix(i16 frames[][2], int count, u32 rate) {
    CdPlayState& c = g_cd;
    if (!c.playing || c.paused || count < 1) return;
    double step = rate < 1 ? 1.0 : 44100.0 / rate;
    for (int i = 0; i < count; i++) {
        c.phase += step;
        while (c.phase >= 1) {
            c.prev[0] = c.cur[0];
            c.prev[1] = c.cur[1];
            c.cur[0] = c.cur[1] = 0;
            if (c.position < c.end_position) {
                u32 s = (u32)(c.position / CD_FRAMES_PER_SECTOR);
                int track = cd_track_at(s);
                if (track != c.loaded) cd_load(track, c.position - (u64)g_trk[track].start * CD_FRAMES_PER_SECTOR);
                cd_decode_frame(c.cur);
                c.position++;
            }
            if (c.position >= c.end_position) {
                c.playing = 0;
                cd_unload();
                c.loaded = 0;
            }
            c.phase -= 1;
        }
        for (int ch = 0; ch < 2; ch++) {
            int v = (int)(c.prev[ch] + (c.cur[ch] - c.prev[ch]) * c.phase);
            frames[i][ch] = clip16(frames[i][ch] + v * c.volume[ch] / 255);
        }
        if (!c.playing) break;
    }
}

// ---------------------------------------------------------------------------
// Device requests

// Red Book address (frame, second, minute, 0) of sector + 150 at addr.
static void put_msf(u32 addr, u32 sector) {
    u64 s = (u64)sector + 150;
    wr8(addr, (u8)(s % 75));
    wr8(addr + 1, (u8)((s / 75) % 60));
    wr8(addr + 2, (u8)(s / 4500));
    wr8(addr + 3, 0);
}

// Minutes, seconds, frames of a sector count at addr.
static void put_mmssff(u32 addr, u32 sectors) {
    wr8(addr, (u8)(sectors / 4500));
    wr8(addr + 1, (u8)((sectors / 75) % 60));
    wr8(addr + 2, (u8)(sectors % 75));
}

static u8 bcd(int n) { return (u8)(((n / 10) << 4) | (n % 10)); }

static u16 ioctl_input(u32 cb) {
    u8 code = rd8(cb);
    switch (code) {
    case 0x00:
        wr32(cb + 1, 0);
        break;
    case 0x01: {
        u32 sector = (u32)(g_cd.position / CD_FRAMES_PER_SECTOR);
        if (rd8(cb + 1) == 1) put_msf(cb + 2, sector);
        else wr32(cb + 2, sector);
        break;
    }
    case 0x04:
        for (int n = 0; n < 4; n++) {
            wr8(cb + 1 + 2 * n, (u8)n);
            wr8(cb + 2 + 2 * n, g_cd.volume[n]);
        }
        break;
    case 0x06: wr32(cb + 1, 0x00000314); break;
    case 0x07: wr16(cb + 2, 2048); break;
    case 0x08: wr32(cb + 1, g_trk[1].sectors); break;
    case 0x09: wr8(cb + 1, 1); break;
    case 0x0A:
        wr8(cb + 1, 1);
        wr8(cb + 2, (u8)g_ntrk);
        put_msf(cb + 3, g_leadout);
        break;
    case 0x0B: {
        u8 t = rd8(cb + 1);
        if (t == 0 || t > g_ntrk) return 0x8101;
        put_msf(cb + 2, g_trk[t].start);
        wr8(cb + 6, t == 1 ? 0x40 : 0x00);
        break;
    }
    case 0x0C: {
        u32 s = (u32)(g_cd.position / CD_FRAMES_PER_SECTOR);
        int n = cd_track_at(s);
        wr8(cb + 1, n == 1 ? 0x41 : 0x01);
        wr8(cb + 2, bcd(n));
        wr8(cb + 3, 1);
        put_mmssff(cb + 4, s - g_trk[n].start);
        wr8(cb + 7, 0);
        put_mmssff(cb + 8, s + 150);
        break;
    }
    case 0x0F:
        wr16(cb + 1, g_cd.paused ? 1 : 0);
        put_msf(cb + 3, g_cd.play_start);
        put_msf(cb + 7, g_cd.play_end);
        break;
    default:
        rt_trace("MSCDEX: IOCTL input %u not emulated", code);
        return 0x8103;
    }
    return 0;
}

static u16 ioctl_output(u32 cb) {
    u8 code = rd8(cb);
    switch (code) {
    case 0x00: case 0x01: case 0x05:
        break;
    case 0x02:
        cd_full_stop();
        break;
    case 0x03:
        for (int n = 0; n < 4; n++) g_cd.volume[n] = rd8(cb + 2 + 2 * n);
        break;
    default:
        rt_trace("MSCDEX: IOCTL output %u not emulated", code);
        return 0x8103;
    }
    return 0;
}

static void cd_play(u32 hdr) {
    u32 addr = rd32(hdr + 14);
    u32 count = rd32(hdr + 18);
    u64 start;
    if (rd8(hdr + 13) == 1) {
        u64 msf = (u64)((addr >> 16) & 0xFF) * 4500 + (u64)((addr >> 8) & 0xFF) * 75 + (addr & 0xFF);
        start = msf < 150 ? 0 : msf - 150;
    } else {
        start = addr;
    }
    cd_toc();
    cd_unload();
    // In 64 bits: a start near 2^32 plus a count cannot wrap below the start.
    u64 end = start + (u64)count;
    if (end > g_leadout) end = g_leadout;
    g_cd.play_start = (u32)start;
    g_cd.play_end = (u32)end;
    g_cd.position = start * CD_FRAMES_PER_SECTOR;
    g_cd.end_position = end * CD_FRAMES_PER_SECTOR;
    g_cd.playing = start < end ? 1 : 0;
    g_cd.paused = 0;
    g_cd.phase = 0;
    g_cd.loaded = 0;
    rt_trace("CD: play sectors %u to %u", g_cd.play_start, g_cd.play_end);
}

void cd_request(u32 hdr) {
    u8 code = rd8(hdr + 2);
    u32 cb = (u32)rd16(hdr + 16) * 16 + rd16(hdr + 14);
    u16 err = 0;
    switch (code) {
    case 0x03:
        cd_toc();
        err = ioctl_input(cb);
        break;
    case 0x0C:
        err = ioctl_output(cb);
        break;
    case 0x83:
        break;
    case 0x84:
        cd_play(hdr);
        break;
    case 0x85:
        if (g_cd.playing && !g_cd.paused) g_cd.paused = 1;
        else cd_full_stop();
        break;
    case 0x88:
        if (g_cd.playing) g_cd.paused = 0;
        break;
    default:
        rt_trace("MSCDEX: device request %u not emulated", code);
        err = 0x8103;
        break;
    }
    u16 status = err ? err : 0x0100;
    if (g_cd.playing && !g_cd.paused) status |= 0x0200;
    wr16(hdr + 3, status);
}

// ---------------------------------------------------------------------------
// Int 2Fh

void cd_int2f() {
    u16 ax = lo16(R.EAX);
    switch (ax) {
    case 0x1500:
        set_lo16(R.EBX, 1);
        set_lo16(R.ECX, 3);
        break;
    case 0x150B:
        set_lo16(R.EAX, lo16(R.ECX) == 3 ? 0xFFFF : 0x0000);
        set_lo16(R.EBX, 0xADAD);
        break;
    case 0x150C:
        set_lo16(R.EBX, 0x0217);
        break;
    case 0x150D:
        wr8(R.ES_base + lo16(R.EBX), 0x03);
        break;
    case 0x1510:
        if (lo16(R.ECX) == 3) cd_request(R.ES_base + lo16(R.EBX));
        break;
    case 0x1686:
        set_lo16(R.EAX, 0);
        break;
    default:
        rt_trace("int 2Fh AX=%04x", ax);
        break;
    }
}

[[maybe_unused]] static const bool services_registered = rt_int_register(0x2F, cd_int2f);
