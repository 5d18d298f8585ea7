// Int 2Fh with the CD-ROM extension MSCDEX (version 2.23, one drive, D:),
// the device requests sent to that drive, and CD audio.
//
// There is no audio CD: track 1 is the data track (the mounted CD image) and
// tracks 2-32 are the Ogg Vorbis files "MOXEL1.OGG" .. "MOXEL31.OGG" of the
// game folder, each read whole into memory and decoded there by libvorbisfile.
// Playback is positioned in CD sectors of 588 stereo frames at 44.1 kHz, as
// on an audio CD.
#pragma once

#include "runtime/guest.h"

struct OggVorbis_File;

// Serves one int 2Fh request from R.
void cd_int2f();

constexpr u32 CD_FRAMES_PER_SECTOR = 588;
constexpr int CD_MAX_TRACKS = 32;
// The largest track file read whole into memory.
constexpr i64 CD_MAX_FILE_BYTES = 512ll << 20;

struct CdPlayState {
    u32 playing;
    u32 paused;
    u32 play_start;    // sectors, as requested and clipped
    u32 play_end;
    u64 position;      // stereo frames at 44.1 kHz (sector x 588)
    u64 end_position;
    i32 loaded;        // loaded track, 0 = none
    OggVorbis_File* decoder;  // Vorbis decoder of the loaded track
    u8* file;          // the whole Ogg file of the loaded track
    u8 volume[4];      // output channels 0-3 (0 left, 1 right)
    double phase;      // resampling position
    i16 prev[2];
    i16 cur[2];
};

struct CdTrack {
    char path[1100];  // host path of the Ogg file; empty for track 1
    u32 start;        // sector
    u32 sectors;
};

extern CdPlayState g_cd;
extern CdTrack g_trk[CD_MAX_TRACKS + 1];  // by track number; entry 0 unused
extern i32 g_ntrk;
extern u32 g_leadout;   // first sector after the last track
extern u8 g_toc_done;

void cd_init();
void cd_toc();
void cd_request(u32 header);
// Adds CD audio to count stereo frames at the output rate.
void cd_mix(i16 frames[][2], int count, u32 rate);
