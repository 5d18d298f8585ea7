// The read-ahead ring: up to 256 buffers of conventional memory, each taking
// one whole movie record through a real-mode DOS read (DPMI 0300h).  A slot's
// mark says which consumers still need its record: bit 1 the video (the tick
// callback), bit 0 the audio (the refill).  Only the read-ahead step fills a
// free slot; the consumers only clear their own bits.
#include "player/play.h"

using namespace play;

namespace {

u32 record_size() { return rd32(main_header + AviMainHeader_suggested_buffer_size); }

// Slot of a ring index: its signed remainder by buffer_count.
u32 slot_of(u32 index) {
    R.EAX = index;
    cdq();
    idiv32(rd32(buffer_count));
    return R.EDX;
}

}  // namespace

// Allocates EAX bytes of conventional memory.  EAX = the block's linear
// address (its real-mode segment x 16), 0 when the DPMI host refuses.  Keeps
// EBX and EDX.
void play_4089a0() {
    push32(R.EBX);
    push32(R.EDX);
    R.ESP -= Int386Regs_size;
    const u32 block = R.ESP;
    wr32(block + Int386Regs_eax, 0x100);  // allocate DOS memory block
    wr32(block + Int386Regs_ebx, (R.EAX + 15) >> 4);
    R.EAX = 0x31;
    R.EDX = R.EBX = block;
    call(0x4089a0, play_412e28);  // int386
    R.EAX = rd32(block + Int386Regs_carry) == 0 ? (u32)rd16(block + Int386Regs_eax) * 16 : 0;
    R.ESP += Int386Regs_size;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Allocates the ring: read_budget / record size buffers, at most 256, as many
// as conventional memory gives.  EAX = 1 when at least one buffer exists.
// Keeps EBX, ECX and EDX.
void play_406d00() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EAX = rd32(read_budget);
    cdq();
    idiv32(record_size());
    R.ECX = R.EAX;
    wr32(buffer_count, 0);
    if ((i32)R.ECX > 0) {
        if ((i32)R.ECX > 256) R.ECX = 256;
        for (R.EBX = 0; R.EBX < R.ECX; R.EBX++) {
            poll_tick();
            R.EAX = record_size();
            call(0x406d00, play_4089a0);
            wr32(buffers + 4 * R.EBX, R.EAX);
            if (R.EAX == 0) break;
            wr32(buffer_count, rd32(buffer_count) + 1);
        }
    }
    R.EAX = (i32)rd32(buffer_count) > 0 ? 1 : 0;
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The read-ahead step: reads the record at the file position into the next
// free slot and checks it ("LIST", size, "rec ").  EAX = 1 when a record was
// added; 0 when the ring is full, the film is read to its end, or the read
// was short, failed or gave a record that does not check (which is dropped).
// Keeps EBX, ECX, EDX and ESI.
void play_4073c0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    R.ESI = 0;  // result
    const u32 slot = slot_of(rd32(fill_index));
    if (rd8(slot_marks + slot) != 0) goto done;
    if (rd32(next_record) >= rd32(main_header + AviMainHeader_total_frames)) goto done;
    R.EBX = rd32(buffers + 4 * slot);
    if (rd32(debug_flag) != 0) {
        push32(R.EBX);
        R.EAX = 0;
        R.EDX = 4;
        R.EBX = read_start_marker;
        call(0x4073c0, play_407d00);
        R.EBX = pop32();
    }
    wr32(RealModeCallRegs + RealModeCallRegs_eax, 0x3F00);  // read from file or device
    wr32(RealModeCallRegs + RealModeCallRegs_ebx, rd32(file_handle));
    wr16(RealModeCallRegs + RealModeCallRegs_ds, (u16)(R.EBX >> 4));
    wr32(RealModeCallRegs + RealModeCallRegs_edx, R.EBX & 0x0F);
    wr32(RealModeCallRegs + RealModeCallRegs_ecx, record_size());
    wr16(read_int386_regs + Int386Regs_eax, 0x0300);  // simulate real-mode interrupt
    wr16(read_int386_regs + Int386Regs_ebx, 0x0021);
    wr16(read_int386_regs + Int386Regs_ecx, 0);
    wr32(read_int386_regs + Int386Regs_edi, RealModeCallRegs);
    wr16(read_int386_segs + Int386SegRegs_es, R.DS);
    push32(R.EBX);
    R.EAX = 0x31;
    R.EDX = R.EBX = read_int386_regs;
    R.ECX = read_int386_segs;
    call(0x4073c0, play_412df6);  // int386x
    R.EBX = pop32();
    if (rd16(RealModeCallRegs + RealModeCallRegs_flags) & 1) goto done;
    if (rd16(RealModeCallRegs + RealModeCallRegs_eax) != record_size()) goto done;
    if (rd32(debug_flag) != 0) {
        push32(R.EBX);
        R.EAX = 0;
        R.EDX = 4;
        R.EBX = read_done_marker;
        call(0x4073c0, play_407d00);
        R.EBX = pop32();
    }
    R.EAX = R.EBX;
    R.EDX = record_list_tag;
    push32(R.EBX);
    R.EBX = 4;
    call(0x4073c0, play_412d33);  // strncmp
    R.EBX = pop32();
    if (R.EAX != 0) goto done;
    if (rd32(R.EBX + 4) != record_size() - 8) goto done;
    R.EAX = R.EBX + 8;
    R.EDX = record_list_type;
    R.EBX = 4;
    call(0x4073c0, play_412d33);
    if (R.EAX != 0) goto done;
    wr8(slot_marks + slot_of(rd32(fill_index)), lo8(rd32(fill_mark)));
    wr32(fill_index, rd32(fill_index) + 1);
    wr32(next_record, rd32(next_record) + 1);
    R.ESI = 1;
done:
    R.EAX = R.ESI;
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Frees every slot: the 256 marks cleared.  EAX = 256; keeps EDX.
void play_407a50() {
    push32(R.EDX);
    for (R.EDX = 0; R.EDX < 256; R.EDX++) wr8(slot_marks + R.EDX, 0);
    R.EAX = 256;
    R.EDX = pop32();
    RET();
}

// The engine's initialisation, once before the film is opened: the debug
// screen cleared when it is in use, the real-mode call structure zeroed.
// EAX = 1; keeps EBX and EDX.
void play_407ac0() {
    push32(R.EBX);
    push32(R.EDX);
    if (rd32(debug_flag) != 0) call(0x407ac0, play_407ce0);
    R.EAX = RealModeCallRegs;
    R.EDX = 0;
    R.EBX = RealModeCallRegs_size;
    call(0x407ac0, play_412e10);  // memset
    R.EAX = 1;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}
