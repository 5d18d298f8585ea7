// Music modules of the sound library: a module item of a sound file is
// taken whole into the sound pool and its pool address recorded under its
// name's registry index; the reset puts the music routine's state back.
#include "player/play.h"

using namespace play;

namespace {

constexpr u32 kHeaderBytes = 0x454;
constexpr u32 kHeader_size = 4;    // u32 size of the whole module, header included
constexpr u32 kHeader_name = 8;    // NUL-terminated name, the registry's key
constexpr u32 kHeader_count = 0x448;
constexpr i32 kMaxCount = 32;
constexpr u32 kMaxName = 31;       // characters a registry entry holds besides the NUL
constexpr u32 kBadHeader = (u32)-3;
constexpr u32 kNoRoom = (u32)-4;

// Whether the header at h names its module within a registry entry.
bool name_fits(u32 h) {
    for (u32 i = 0; i <= kMaxName; i++)
        if (rd8(h + kHeader_name + i) == 0) return true;
    return false;
}

}  // namespace

// Loads the music module at the position of the stream in EAX.  EAX = 0 when
// it is loaded; -3 for a header that cannot be read, a signature that
// differs, a count above 32, a module smaller than its header or a name
// longer than a registry entry holds; -4 when the pool has no room or the
// module cannot be read whole; the registry's negative answer when the name
// cannot be registered.  Keeps every other register.
void play_4119a0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESI = R.EAX;
    R.ESP -= kHeaderBytes;
    const u32 header = R.ESP;
    call(0x4119a0, play_4134d0);  // ftell
    R.EBP = R.EAX;                // the module's first byte
    R.EAX = header;
    R.EDX = kHeaderBytes;
    R.EBX = 1;
    R.ECX = R.ESI;
    call(0x4119a0, play_413281);  // fread
    if (R.EAX != 1) goto bad_header;
    R.EAX = header;
    R.EDX = module_signature;
    R.EBX = 4;
    call(0x4119a0, play_412d33);  // strncmp
    if (R.EAX != 0) goto bad_header;
    if ((i32)rd32(header + kHeader_count) > kMaxCount) goto bad_header;
    if (rd32(header + kHeader_size) < kHeaderBytes || !name_fits(header)) goto bad_header;
    R.EAX = header + kHeader_name;
    call(0x4119a0, play_40f150);  // the module-name registry
    if ((i32)R.EAX < 0) goto out;
    R.EDI = R.EAX;  // index
    R.EAX = 0;      // the pool takes no label here
    R.EDX = rd32(header + kHeader_size);
    call(0x4119a0, play_40df50);  // sound pool allocation
    if (R.EAX == 0) goto no_room;
    R.EBX = R.EAX;  // block
    R.EAX = R.ESI;
    R.EDX = R.EBP;
    push32(R.EBX);
    R.EBX = 0;
    call(0x4119a0, play_413542);  // fseek to the module's first byte
    R.EBX = pop32();
    R.EAX = R.EBX;
    R.EDX = rd32(header + kHeader_size);
    push32(R.EBX);
    R.EBX = 1;
    R.ECX = R.ESI;
    call(0x4119a0, play_413281);  // fread
    R.EBX = pop32();
    if (R.EAX != 1) goto no_room;
    wr32(ModuleTable + 4 * R.EDI, R.EBX);
    R.EAX = 0;
    goto out;
bad_header:
    R.EAX = kBadHeader;
    goto out;
no_room:
    R.EAX = kNoRoom;
out:
    R.ESP += kHeaderBytes;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Resets the music routine: no music, counter 0, the work pointer at the
// start of its work area.  AH = 0; keeps EDX.
void play_411ad0() {
    push32(R.EDX);
    set_hi8(R.EAX, 0);
    wr8(music_state, hi8(R.EAX));
    R.EDX = 0;
    wr32(music_counter, R.EDX);
    wr32(music_pointer, music_work_area);
    R.EDX = pop32();
    RET();
}
