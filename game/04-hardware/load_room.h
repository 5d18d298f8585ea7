// How far a loader may write: the room from a guest address to the end of
// the game buffer that holds it.  The game's loaders take their sizes from
// the files they read; these bounds keep a damaged or oversized file inside
// the buffer its caller gave.
#pragma once

#include "runtime/guest.h"

// Bytes from `address` to the end of the buffer that holds it: a block of
// the run-time library's heap, one of the game's fixed load buffers, or,
// for any other address, the rest of guest memory.
u32 hw_buffer_room(u32 address);

// The length of the packed image that the file loader has just read into
// its scratch buffer, for the unpacker it calls next; 0 when the unpacker is
// called on an image of unknown length (it then reads no further than the
// end of the image's buffer).
extern u32 hw_packed_length;

// The length of the picture file that a PCX decoder hands to its pixel
// decoder; 0 when the length is not known (the pixel decoder called on its
// own, or a picture of length 0): it then reads no further than the end of
// the image's buffer.
extern u32 hw_pcx_length;
