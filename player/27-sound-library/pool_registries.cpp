// The sound memory pool, which only grows until a release empties it, the
// two name registries that turn sample and module names into numbers, and
// the one-time set-up of the music channel table.
#include "player/play.h"

namespace {

using namespace play;

constexpr u32 SAMPLE_NAMES_MAX = 384;
constexpr u32 MODULE_NAMES_MAX = 48;
constexpr u32 NAME_CHARS_MAX = SoundName_size - 1;

// Registers the name at EAX in a registry (entries, count word behind them):
// EAX = its index, or full_code when it is new and the registry is full.
// A name of 32 characters or more counts by its first 31, so the copy
// never runs past its entry: the name is cut into a NUL-terminated copy on
// the stack, which is looked up and stored.  Keeps EBX, ECX, EDX, ESI, EDI.
void register_name(u32 entries, u32 count_at, u32 limit, u32 full_code, u32 entry) {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESP -= SoundName_size;
    R.ESI = R.EAX;
    R.EDI = R.ESP;  // the name as the registry holds it
    u32 n = 0;
    for (; n < NAME_CHARS_MAX; n++) {
        u8 c = rd8(R.ESI + n);
        if (c == 0) break;
        wr8(R.EDI + n, c);
    }
    wr8(R.EDI + n, 0);

    for (R.EBX = 0; (i32)R.EBX < (i32)rd32(count_at); R.EBX++) {
        poll_tick();
        R.EAX = entries + SoundName_size * R.EBX;
        R.EDX = R.EDI;
        call(entry, play_strcmp);
        if (R.EAX == 0) {
            R.EAX = R.EBX;
            goto done;
        }
    }
    R.EBX = rd32(count_at);
    if ((i32)R.EBX < (i32)limit) {
        guest_write_bytes(entries + SoundName_size * R.EBX, guest_ptr(R.EDI), n + 1);
        wr32(count_at, R.EBX + 1);
        R.EAX = R.EBX;
    } else {
        R.EAX = full_code;
    }
done:
    R.ESP += SoundName_size;
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
}

}  // namespace

// Takes EDX bytes (rounded up to 4) from the pool: EAX = the block, or 0
// when there is no pool or the block does not fit.  pool_next moves on
// also when the call fails, so the space asked for stays lost until the
// next release.  The fit test works on the room left between pool_next and
// the pool end, so neither a size near 4 GB nor a pool_next that wrapped
// around can hand out a block outside the pool.  Keeps EBX.
void play_40df50() {
    const u32 block = rd32(pool_next);
    const u64 size = ((u64)R.EDX + 3) & ~(u64)3;
    wr32(pool_next, block + (u32)size);
    const u32 base = rd32(pool_base);
    const u64 end = (u64)base + rd32(pool_size);
    R.EAX = base != 0 && block >= base && block <= end && size <= end - block ? block : 0;
    RET();
}

// Empties the pool: pool_next = pool_base = EAX.
void play_40df90() {
    R.EAX = rd32(pool_base);
    wr32(pool_next, R.EAX);
    RET();
}

// The music channel table, 64 entries {0, -1}, written once per run.
// Keeps EBX and ECX.
void play_40dfa0() {
    if (rd32(music_table_fresh) != 0) {
        for (u32 i = 0; i < 64; i++) {
            wr32(MusicChannelTable + MusicChannel_size * i, 0);
            wr32(MusicChannelTable + MusicChannel_size * i + 4, 0xFFFFFFFF);
        }
        wr32(music_table_fresh, 0);
    }
    RET();
}

// Sample name at EAX to its number 0 to 383, registered when new; -6 when
// the registry is full.
void play_40f070() {
    register_name(sample_names, sample_name_count, SAMPLE_NAMES_MAX, (u32)-6, 0x40F070);
    RET();
}

// Module name at EAX to its number 0 to 47, registered when new; -7 when
// the registry is full.
void play_40f150() {
    register_name(module_names, module_name_count, MODULE_NAMES_MAX, (u32)-7, 0x40F150);
    RET();
}
