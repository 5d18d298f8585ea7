// Fuzz target: a whole CD-audio track file.  The input is a flag byte, then
// the Ogg Vorbis file MOXEL1.OGG of a game folder: a member of an in-memory
// pack, or with flag bit 0 a user's host file in a temporary game folder.
// The table of contents is built, the track is played from its start and
// again from its middle (a seek), and the samples are mixed.
//
// Mutations would almost always break a page checksum, and a file with a bad
// checksum never reaches the decoder.  The custom mutator therefore sets the
// checksum of every page again after mutating (with libogg's own routine),
// except for one mutation in sixteen, so the page check stays covered too.
#include <ogg/ogg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_fatal.h"
#include "fuzz/one_member_pack.h"
#include "fuzz/scratch_folder.h"
#include "pc/cd/cd.h"
#include "pc/vfs/vfs.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

// Sets the checksum of every whole page from the start of the file on.
void fix_page_checksums(uint8_t* d, size_t size) {
    size_t pos = 0;
    while (size - pos >= 27 && memcmp(d + pos, "OggS", 4) == 0) {
        size_t nseg = d[pos + 26];
        if (size - pos < 27 + nseg) return;
        size_t body = 0;
        for (size_t i = 0; i < nseg; i++) body += d[pos + 27 + i];
        if (size - pos < 27 + nseg + body) return;
        ogg_page page;
        page.header = d + pos;
        page.header_len = (long)(27 + nseg);
        page.body = d + pos + 27 + nseg;
        page.body_len = (long)body;
        ogg_page_checksum_set(&page);
        pos += 27 + nseg + body;
    }
}

// A device request to the CD drive in guest memory; the status word.
constexpr uint32_t kHeader = 0x1000;
uint16_t request(uint8_t command, uint32_t start = 0, uint32_t count = 0) {
    memset(M + kHeader, 0, 32);
    M[kHeader + 2] = command;
    memcpy(M + kHeader + 14, &start, 4);
    memcpy(M + kHeader + 18, &count, 4);
    cd_request(kHeader);
    uint16_t status;
    memcpy(&status, M + kHeader + 3, 2);
    return status;
}

// Plays up to `sectors` sectors from `start` at the mixer's usual rate.
void play(uint32_t start, uint32_t sectors) {
    request(0x84, start, sectors);
    static int16_t chunk[2048][2];
    for (int i = 0; i < 16 && g_cd.playing; i++) {
        memset(chunk, 0, sizeof chunk);
        cd_mix(chunk, 2048, 48000);
    }
    request(0x85);
    request(0x85);
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, max_size);
    if (seed % 16 != 0 && size > 1) fix_page_checksums(data + 1, size - 1);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t* memory = (uint8_t*)calloc(1, GUEST_MEM_ALLOC);
    M = memory;
    if (size == 0) return 0;
    const bool host_file = data[0] & 1;
    data++;
    size--;
    static std::vector<uint8_t> pack;
    one_member_pack(pack, "MOXEL1.OGG", data, size);

    vfs_reset();
    if (host_file) {
        const std::string& folder = fuzzscratch::make("cdtrack");
        FILE* f = fopen((folder + "/MOXEL1.OGG").c_str(), "wb");
        if (!f) abort();
        if (size) fwrite(data, 1, size, f);
        fclose(f);
        vfs_set_game_dir(folder.c_str());
    } else {
        if (!vfs_set_pack(pack.data(), pack.size())) __builtin_trap();
        vfs_set_game_dir("<built-in>");
    }
    cd_init();
    cd_toc();
    if (g_ntrk >= 2) {
        const CdTrack& t = g_trk[2];
        play(t.start, t.sectors);
        play(t.start + t.sectors / 2, 8);
    }
    cd_init();
    vfs_reset();
    return 0;
}
