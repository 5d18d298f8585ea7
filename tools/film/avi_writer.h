// The AVI files the film player reads: 56-byte main and stream headers, one
// record of the suggested buffer size per frame, each a "rec " list of the
// frame's chunks padded with a JUNK chunk, an idx1 index behind the movie
// list for other readers.  Used by the generated game folder for its films
// and by the player's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/film/film_codec.h"

namespace film {

using Bytes = std::vector<uint8_t>;

// The codec tag of the films (the player's executable names it twice).
constexpr char kCodecTag[] = "MXVC";

inline void put16(Bytes& b, uint32_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void put_tag(Bytes& b, const char* t) {
    for (int i = 0; i < 4; i++) b.push_back((uint8_t)t[i]);
}
inline void set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}
inline uint32_t get32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
// A chunk: id, size, body, a pad byte to an even length.
inline void put_chunk(Bytes& b, const std::string& id, const Bytes& body) {
    put_tag(b, id.c_str());
    put32(b, (uint32_t)body.size());
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
}
// A list: "LIST", size, type, contents.
inline Bytes list(const char* type, const Bytes& contents) {
    Bytes b;
    put_tag(b, "LIST");
    put32(b, (uint32_t)contents.size() + 4);
    put_tag(b, type);
    b.insert(b.end(), contents.begin(), contents.end());
    return b;
}

// A key frame of the codec: 8 x 8 blocks, every block filled with `colour`.
inline Bytes fill_frame(int width, int height, uint8_t colour) {
    StreamWriter w;
    for (int i = 0; i < (width / 8) * (height / 8); i++) {
        w.bit(0);
        w.byte(colour);
    }
    return frame_bytes(1, 8, w.take());
}

struct Film {
    uint32_t width = 32, height = 16;
    uint32_t rate = 15, scale = 1;
    uint16_t codec_flags = 0, second_word = 0, colour_count = 0;
    std::vector<Bytes> frames;  // video chunk bodies
    // Audio: a chunk body per record (none: no audio stream).
    std::vector<Bytes> audio;
    uint32_t audio_rate = 11025, audio_scale = 1;
    uint16_t audio_tag = 1, channels = 1, bits = 8;
    bool audio_first = false;
    bool extra_stream = false;  // a "txts" stream list in front of the others
    uint32_t strh_size = 56;
    uint32_t record_size = 0;  // 0: the smallest that holds every record
    const char* handler = kCodecTag;
    const char* compression = kCodecTag;

    uint32_t records() const { return (uint32_t)frames.size(); }
    uint32_t video_number() const { return (extra_stream ? 1 : 0) + (!audio.empty() && audio_first ? 1 : 0); }
    uint32_t audio_number() const { return (extra_stream ? 1 : 0) + (audio_first ? 0 : 1); }
    static std::string chunk_id(uint32_t stream, const char* kind) {
        char id[5];
        snprintf(id, sizeof id, "%02u%s", stream, kind);
        return id;
    }
    // The chunks of record n, without padding.
    Bytes record_chunks(uint32_t n) const {
        Bytes b;
        if (!audio.empty() && audio_first) put_chunk(b, chunk_id(audio_number(), "wb"), audio[n]);
        put_chunk(b, chunk_id(video_number(), "dc"), frames[n]);
        if (!audio.empty() && !audio_first) put_chunk(b, chunk_id(audio_number(), "wb"), audio[n]);
        return b;
    }
    uint32_t record_bytes() const {
        if (record_size) return record_size;
        uint32_t most = 0;
        for (uint32_t n = 0; n < records(); n++) most = std::max(most, (uint32_t)record_chunks(n).size());
        return 12 + most + 8;  // room for a JUNK chunk header in every record
    }

    Bytes stream_header(const char* type, const char* handler_tag, uint32_t s, uint32_t r, uint32_t length, uint32_t sample) const {
        Bytes h;
        put_tag(h, type);
        if (handler_tag) put_tag(h, handler_tag);
        else put32(h, 0);
        put32(h, 0);      // flags
        put32(h, 0);      // priority, language
        put32(h, 0);      // initial frames
        put32(h, s);
        put32(h, r);
        put32(h, 0);      // start
        put32(h, length);
        put32(h, record_bytes());
        put32(h, 0xFFFFFFFF);  // quality
        put32(h, sample);
        put16(h, 0);
        put16(h, 0);
        put16(h, (uint16_t)width);
        put16(h, (uint16_t)height);
        h.resize(strh_size, 0);
        return h;
    }
    Bytes video_list() const {
        Bytes strl;
        put_chunk(strl, "strh", stream_header("vids", handler, scale, rate, records(), 0));
        Bytes f;
        put32(f, 40);
        put32(f, width);
        put32(f, height);
        put16(f, 1);
        put16(f, 8);
        put_tag(f, compression);
        put32(f, width * height);
        put32(f, 0);
        put32(f, 0);
        put32(f, 256);
        put32(f, 0);
        put32(f, 0);  // the 4 bytes the player reads over
        put16(f, 0);
        put16(f, codec_flags);
        put16(f, second_word);
        put16(f, colour_count);
        put_chunk(strl, "strf", f);
        return list("strl", strl);
    }
    Bytes audio_list() const {
        Bytes strl;
        uint32_t align = channels * bits / 8;
        put_chunk(strl, "strh", stream_header("auds", nullptr, audio_scale, audio_rate, 0, align));
        Bytes f;
        put16(f, audio_tag);
        put16(f, channels);
        put32(f, audio_rate);
        put32(f, audio_rate * align);
        put16(f, (uint16_t)align);
        put16(f, bits);
        put16(f, 0);
        put_chunk(strl, "strf", f);
        return list("strl", strl);
    }
    Bytes other_list() const {
        Bytes strl;
        put_chunk(strl, "strh", stream_header("txts", nullptr, 1, 1, 0, 0));
        put_chunk(strl, "strf", Bytes(4, 0));
        return list("strl", strl);
    }

    // The whole file; `movie_start` receives the offset of record 0.
    Bytes bytes(uint32_t* movie_start = nullptr) const {
        uint32_t streams = 1 + (audio.empty() ? 0 : 1) + (extra_stream ? 1 : 0);
        Bytes hdrl;
        Bytes avih;
        put32(avih, scale * 1000000u / std::max(rate, 1u));
        put32(avih, 0);
        put32(avih, 0);
        put32(avih, 0x10);  // has an index
        put32(avih, records());
        put32(avih, 0);
        put32(avih, streams);
        put32(avih, record_bytes());
        put32(avih, width);
        put32(avih, height);
        avih.resize(56, 0);
        put_chunk(hdrl, "avih", avih);
        if (extra_stream) {
            Bytes o = other_list();
            hdrl.insert(hdrl.end(), o.begin(), o.end());
        }
        Bytes v = video_list(), a = audio.empty() ? Bytes{} : audio_list();
        const Bytes& first = audio_first ? a : v;
        const Bytes& second = audio_first ? v : a;
        hdrl.insert(hdrl.end(), first.begin(), first.end());
        hdrl.insert(hdrl.end(), second.begin(), second.end());
        Bytes movi, index;
        const uint32_t size = record_bytes();
        for (uint32_t n = 0; n < records(); n++) {
            Bytes chunks = record_chunks(n);
            Bytes rec = list("rec ", chunks);
            if (rec.size() + 8 <= size) put_chunk(rec, "JUNK", Bytes(size - rec.size() - 8, 0));
            rec.resize(size, 0);
            set32(rec, 4, size - 8);
            // One index entry per chunk: id, key frame flag, offset from "movi", size.
            uint32_t at = 4 + (uint32_t)movi.size() + 12;
            for (size_t p = 0; p + 8 <= chunks.size();) {
                uint32_t len = chunks[p + 4] | chunks[p + 5] << 8 | chunks[p + 6] << 16 | (uint32_t)chunks[p + 7] << 24;
                index.insert(index.end(), chunks.begin() + (long)p, chunks.begin() + (long)p + 4);
                put32(index, 0x10);
                put32(index, at + (uint32_t)p);
                put32(index, len);
                p += 8 + len + (len & 1);
            }
            movi.insert(movi.end(), rec.begin(), rec.end());
        }
        Bytes f;
        put_tag(f, "RIFF");
        put32(f, 0);
        put_tag(f, "AVI ");
        Bytes h = list("hdrl", hdrl);
        f.insert(f.end(), h.begin(), h.end());
        if (movie_start) *movie_start = (uint32_t)f.size() + 12;
        Bytes m = list("movi", movi);
        f.insert(f.end(), m.begin(), m.end());
        put_chunk(f, "idx1", index);
        set32(f, 4, (uint32_t)f.size() - 8);
        return f;
    }
};

}  // namespace film
