// The helpers every translated guest function is written with.
//
// A translated function is a native function without arguments or result
// that works on the register file R and the guest memory M.  It uses only
// what this header offers for memory, stack, flags, calls and polls, so that
// every translated function reads alike.  Translated files include their
// program's header (game/mxls.h or player/play.h), which brings this header,
// the declarations of every translated function (for direct calls) and the
// program's data addresses:
//
//   void mxls_4012a0() {
//       push32(R.EBX);
//       R.EBX = rd32(R.EAX + 4);
//       R.EAX = add32(R.EAX, R.EBX);
//       if (cc_l()) call(0x4012b1, mxls_401300);
//       R.EBX = pop32();
//       RET();
//   }
//
// Non-local exits (program end, chain to a default interrupt handler) are
// C++ exceptions: a translated function must not hold resources whose release
// depends on reaching its end (no locks, no malloc'd memory without RAII).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;
using i8 = int8_t;
using i16 = int16_t;
using i32 = int32_t;
using i64 = int64_t;

// ---------------------------------------------------------------------------
// Register file and guest memory

// CF, OF, SF, ZF, AF and PF are not stored one by one: every instruction
// would spend six stores on them while nearly all are overwritten unread.
// The register file keeps what the last instruction that set them worked
// on, and they are derived when read:
//
// - ARITH_ADD and ARITH_SUB: the two operands of an addition or subtraction,
//   shifted left so that their top bit is bit 31 (by 24 for bytes, 16 for
//   words, ARITH_SHIFT of `op`).  AND, OR, XOR and TEST are the addition of
//   their result and 0, INC and DEC the addition and subtraction of 1, NEG
//   the subtraction from 0: the flags come out as those instructions define
//   them.  INC and DEC keep CF: ARITH_CF_KEPT, and the kept CF in
//   ARITH_CF_VALUE.
// - ARITH_IMAGE: the six flags themselves, at their places in EFLAGS, in
//   `a`; for instructions that set only some of them or set them otherwise.
//
// The zeroed register file is the image with all six clear.  DF and IF are
// plain bytes.  R.CF, R.OF, R.SF, R.ZF, R.AF and R.PF read and write one
// flag as if it were a byte of its own (a write turns the state into an
// image).
struct ArithFlags {
    u32 a, b;
    u8 op;
};
constexpr u8 ARITH_IMAGE = 0, ARITH_ADD = 1, ARITH_SUB = 2;
constexpr u8 ARITH_KIND = 0x03, ARITH_SHIFT = 0x18, ARITH_CF_KEPT = 0x40, ARITH_CF_VALUE = 0x80;
constexpr u32 CF_MASK = 1u << 0, OF_MASK = 1u << 11, SF_MASK = 1u << 7, ZF_MASK = 1u << 6, AF_MASK = 1u << 4,
              PF_MASK = 1u << 2;
constexpr u32 ARITH_MASKS = CF_MASK | OF_MASK | SF_MASK | ZF_MASK | AF_MASK | PF_MASK;

inline u32 arith_result(const ArithFlags& f) {
    return (f.op & ARITH_KIND) == ARITH_SUB ? f.a - f.b : f.a + f.b;
}
// One of the six flags (its mask as the argument), 0 or 1.
template <u32 Mask>
inline u8 arith_flag(const ArithFlags& f) {
    static_assert(Mask & ARITH_MASKS);
    u8 kind = f.op & ARITH_KIND;
    if (kind == ARITH_IMAGE) return (f.a & Mask) != 0;
    u32 r = arith_result(f);
    if constexpr (Mask == CF_MASK) {
        if (f.op & ARITH_CF_KEPT) return (f.op & ARITH_CF_VALUE) != 0;
        return kind == ARITH_SUB ? f.a < f.b : r < f.a;
    } else if constexpr (Mask == OF_MASK)
        return (kind == ARITH_SUB ? (f.a ^ f.b) & (f.a ^ r) : (f.a ^ r) & (f.b ^ r)) >> 31;
    else if constexpr (Mask == SF_MASK)
        return r >> 31;
    else if constexpr (Mask == ZF_MASK)
        return r == 0;
    else if constexpr (Mask == AF_MASK)
        return ((f.a ^ f.b ^ r) >> (4 + (f.op & ARITH_SHIFT))) & 1;
    else
        return !__builtin_parity((r >> (f.op & ARITH_SHIFT)) & 0xFF);
}
// The six flags at their places in EFLAGS.
inline u32 arith_image(const ArithFlags& f) {
    if ((f.op & ARITH_KIND) == ARITH_IMAGE) return f.a & ARITH_MASKS;
    return (u32)arith_flag<CF_MASK>(f) | (u32)arith_flag<OF_MASK>(f) << 11 | (u32)arith_flag<SF_MASK>(f) << 7 |
           (u32)arith_flag<ZF_MASK>(f) << 6 | (u32)arith_flag<AF_MASK>(f) << 4 | (u32)arith_flag<PF_MASK>(f) << 2;
}

struct RegisterFile;

// R.CF, R.OF, R.SF, R.ZF, R.AF, R.PF: one flag of the register file it is
// part of, read and written as a byte.  It cannot be copied on its own (a
// copy would not know its register file); copying the register file copies
// the flags.
template <u32 Mask>
class ArithFlag {
public:
    ArithFlag() = default;
    operator u8() const;
    ArithFlag& operator=(u8 v);

private:
    friend struct RegisterFile;
    ArithFlag(const ArithFlag&) {}
    ArithFlag& operator=(const ArithFlag&) { return *this; }
    const ArithFlags& state() const;
    ArithFlags& state();
    u8 unused_;
};

struct RegisterFile {
    u32 EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI;
    u8 DF, IF;
    ArithFlag<CF_MASK> CF;
    ArithFlag<OF_MASK> OF;
    ArithFlag<SF_MASK> SF;
    ArithFlag<ZF_MASK> ZF;
    ArithFlag<AF_MASK> AF;
    ArithFlag<PF_MASK> PF;
    ArithFlags arith;
    u16 ES, CS, SS, DS, FS, GS;
    u32 ES_base, FS_base, GS_base, DS_base;
    double ST[8];  // physical x87 registers; ST(i) is ST[(TOP + i) & 7]
    u32 TOP;
    u16 FCW, FSW;
};

extern RegisterFile R;
extern u8* M;
// Polls due before the scheduler runs again (see poll_tick).
extern int rt_poll_budget;

// Written right after a call on a rarely taken path (a slow memory access,
// the poll), where the call may have changed R, M and the poll budget: the
// general registers, M and the budget are read there as the values the code
// after the join goes on with.  So they are known on every path into the
// join, and the compiler keeps them in host registers across the common
// path instead of going back to memory after every access that might have
// taken the slow one.  The operands may stay in memory: nothing is loaded
// that the code after the join does not use.
inline void rt_rejoin() {
    asm volatile("" ::"g"(R.EAX), "g"(R.ECX), "g"(R.EDX), "g"(R.EBX), "g"(R.ESP), "g"(R.EBP), "g"(R.ESI),
                 "g"(R.EDI), "g"(M), "g"(rt_poll_budget));
}

template <u32 Mask>
inline const ArithFlags& ArithFlag<Mask>::state() const {
    size_t at;
    if constexpr (Mask == CF_MASK) at = offsetof(RegisterFile, CF);
    else if constexpr (Mask == OF_MASK) at = offsetof(RegisterFile, OF);
    else if constexpr (Mask == SF_MASK) at = offsetof(RegisterFile, SF);
    else if constexpr (Mask == ZF_MASK) at = offsetof(RegisterFile, ZF);
    else if constexpr (Mask == AF_MASK) at = offsetof(RegisterFile, AF);
    else at = offsetof(RegisterFile, PF);
    return reinterpret_cast<const RegisterFile*>(reinterpret_cast<const char*>(this) - at)->arith;
}
template <u32 Mask>
inline ArithFlags& ArithFlag<Mask>::state() {
    return const_cast<ArithFlags&>(static_cast<const ArithFlag*>(this)->state());
}
template <u32 Mask>
inline ArithFlag<Mask>::operator u8() const {
    return arith_flag<Mask>(state());
}
template <u32 Mask>
inline ArithFlag<Mask>& ArithFlag<Mask>::operator=(u8 v) {
    ArithFlags& f = state();
    u32 image = arith_image(f);
    f.a = v ? image | Mask : image & ~Mask;
    f.b = 0;
    f.op = ARITH_IMAGE;
    return *this;
}

constexpr u32 GUEST_MEM_SIZE = 0x4000000u;        // 64 MB
constexpr u32 GUEST_MEM_MASK = GUEST_MEM_SIZE - 1;
constexpr u32 GUEST_MEM_ALLOC = GUEST_MEM_SIZE + 16;  // slack for the top
constexpr u32 VGA_WINDOW_START = 0xA0000u;
constexpr u32 VGA_WINDOW_END = 0xC0000u;          // exclusive

// The VGA adapter's memory window (A0000h-BFFFFh) never lives in M: the
// adapter answers it through the handlers it registers with the runtime.

extern const u8 rt_parity[256];  // 1 where the index has an even bit count

// Partial registers: AL is byte 0 of EAX, AH byte 1, AX the low word.
inline u8 lo8(u32 r) { return (u8)r; }
inline u8 hi8(u32 r) { return (u8)(r >> 8); }
inline u16 lo16(u32 r) { return (u16)r; }
inline void set_lo8(u32& r, u8 v) { r = (r & 0xFFFFFF00u) | v; }
inline void set_hi8(u32& r, u8 v) { r = (r & 0xFFFF00FFu) | ((u32)v << 8); }
inline void set_lo16(u32& r, u16 v) { r = (r & 0xFFFF0000u) | v; }

// ---------------------------------------------------------------------------
// The memory rule

// True when any of the n bytes from a (32-bit wrap) lies in the VGA window.
inline bool rt_touches_vga(u32 a, u32 n) {
    return (u32)(a - (VGA_WINDOW_START - (n - 1))) < (VGA_WINDOW_END - VGA_WINDOW_START) + (n - 1);
}

// Host pointer of a guest address for a plain access (outside the window).
inline u8* guest_ptr(u32 a) { return M + (a & GUEST_MEM_MASK); }

// True when [a, a + n) lies inside guest memory without wrapping and outside
// the VGA window, so a host-pointer fast path may be taken over it.
inline bool guest_span_plain(u32 a, u64 n) {
    u64 end = (u64)a + n;
    if (end > GUEST_MEM_SIZE) return false;
    return end <= VGA_WINDOW_START || a >= VGA_WINDOW_END;
}

u64 rt_read_slow(u32 a, int n);           // byte by byte, through the adapter
void rt_write_slow(u32 a, int n, u64 v);
// n bytes from a host buffer to guest address a and up, as four-byte stores
// (then single ones) in ascending order, each read from the buffer just
// before it is stored, so that a buffer in guest memory overlapping the
// destination reads as the guest's own moves would; a run wholly inside the
// window goes to the adapter in one piece.
void rt_write_block(u32 a, const u8* src, u32 n);

// True when an access of n bytes at a lies wholly between the VGA window and
// the top of guest memory, where most of a program's data lives: then a is
// its own offset in M, so this one comparison replaces both the window test
// and the reduction.
inline bool rt_above_window(u32 a, u32 n) {
    return (u32)(a - VGA_WINDOW_END) <= GUEST_MEM_SIZE - VGA_WINDOW_END - n;
}

template <class T>
inline T rd_t(u32 a) {
    T v;
    if (rt_above_window(a, sizeof(T))) [[likely]] {
        std::memcpy(&v, M + a, sizeof(T));
        return v;
    }
    if (rt_touches_vga(a, sizeof(T))) {
        v = (T)rt_read_slow(a, sizeof(T));
        rt_rejoin();
        return v;
    }
    std::memcpy(&v, guest_ptr(a), sizeof(T));
    return v;
}
template <class T>
inline void wr_t(u32 a, T v) {
    if (rt_above_window(a, sizeof(T))) [[likely]] {
        std::memcpy(M + a, &v, sizeof(T));
        return;
    }
    if (rt_touches_vga(a, sizeof(T))) {
        rt_write_slow(a, sizeof(T), (u64)v);
        rt_rejoin();
        return;
    }
    std::memcpy(guest_ptr(a), &v, sizeof(T));
}

inline u8 rd8(u32 a) { return rd_t<u8>(a); }
inline u16 rd16(u32 a) { return rd_t<u16>(a); }
inline u32 rd32(u32 a) { return rd_t<u32>(a); }
inline u64 rd64(u32 a) { return rd_t<u64>(a); }
inline void wr8(u32 a, u8 v) { wr_t<u8>(a, v); }
inline void wr16(u32 a, u16 v) { wr_t<u16>(a, v); }
inline void wr32(u32 a, u32 v) { wr_t<u32>(a, v); }
inline void wr64(u32 a, u64 v) { wr_t<u64>(a, v); }
inline double rdf64(u32 a) { u64 b = rd64(a); double d; std::memcpy(&d, &b, 8); return d; }
inline float rdf32(u32 a) { u32 b = rd32(a); float f; std::memcpy(&f, &b, 4); return f; }
inline void wrf64(u32 a, double d) { u64 b; std::memcpy(&b, &d, 8); wr64(a, b); }
inline void wrf32(u32 a, float f) { u32 b; std::memcpy(&b, &f, 4); wr32(a, b); }

// Byte blocks between host buffers and guest memory: one host copy when the
// whole span is plain guest memory, else byte by byte under the memory rule.
inline void guest_write_bytes(u32 dst, const void* src, size_t n) {
    const u8* s = (const u8*)src;
    if (guest_span_plain(dst, n)) {
        if (n) std::memcpy(guest_ptr(dst), s, n);
        return;
    }
    for (size_t i = 0; i < n; i++) wr8(dst + (u32)i, s[i]);
}
inline void guest_read_bytes(void* dst, u32 src, size_t n) {
    u8* d = (u8*)dst;
    if (guest_span_plain(src, n)) {
        if (n) std::memcpy(d, guest_ptr(src), n);
        return;
    }
    for (size_t i = 0; i < n; i++) d[i] = rd8(src + (u32)i);
}
inline void guest_fill(u32 dst, u8 value, size_t n) {
    if (guest_span_plain(dst, n)) {
        if (n) std::memset(guest_ptr(dst), value, n);
        return;
    }
    for (size_t i = 0; i < n; i++) wr8(dst + (u32)i, value);
}

// A block of guest memory to another place in it, byte by byte from the
// lowest address up; one host copy when both spans are plain guest memory
// and the result cannot differ from the byte order.
inline void guest_copy(u32 dst, u32 src, size_t n) {
    if (guest_span_plain(dst, n) && guest_span_plain(src, n) && (dst <= src || dst - src >= n)) {
        if (n) std::memmove(guest_ptr(dst), guest_ptr(src), n);
        return;
    }
    for (size_t i = 0; i < n; i++) wr8(dst + (u32)i, rd8(src + (u32)i));
}

// One element of 1, 2 or 4 bytes (any other size counts as 4).
inline u32 rd(int size, u32 a) { return size == 1 ? rd8(a) : size == 2 ? rd16(a) : rd32(a); }
inline void wr(int size, u32 a, u32 v) {
    if (size == 1) wr8(a, (u8)v);
    else if (size == 2) wr16(a, (u16)v);
    else wr32(a, v);
}

// ---------------------------------------------------------------------------
// Stack (always flat: SS has no base)

inline void push32(u32 v) { R.ESP -= 4; wr32(R.ESP, v); }
inline u32 pop32() { u32 v = rd32(R.ESP); R.ESP += 4; return v; }
inline void push16(u16 v) { R.ESP -= 2; wr16(R.ESP, v); }
inline u16 pop16() { u16 v = rd16(R.ESP); R.ESP += 2; return v; }
// Argument i (0 = first) of a stack-argument callee, seen right after entry.
inline u32 stack_arg(int i) { return rd32(R.ESP + 4 + 4 * (u32)i); }

// Stack frames.  enter(n) is the prologue PUSH EBP; MOV EBP, ESP; SUB ESP, n
// and leave() the epilogue MOV ESP, EBP; POP EBP.  After the prologue the
// stack arguments sit above EBP (the first at EBP + 8) and the locals below
// it; both are addressed by their byte offset from EBP, as the guest does:
// arg32(8) is [EBP + 8], local32(4) is [EBP - 4].
inline void enter(u32 locals) {
    push32(R.EBP);
    R.EBP = R.ESP;
    R.ESP -= locals;
}
inline void leave() {
    R.ESP = R.EBP;
    R.EBP = pop32();
}
inline u32 arg32(u32 offset) { return rd32(R.EBP + offset); }
inline void set_arg32(u32 offset, u32 v) { wr32(R.EBP + offset, v); }
inline u32 local32(u32 offset) { return rd32(R.EBP - offset); }
inline void set_local32(u32 offset, u32 v) { wr32(R.EBP - offset, v); }
inline u16 local16(u32 offset) { return rd16(R.EBP - offset); }
inline void set_local16(u32 offset, u16 v) { wr16(R.EBP - offset, v); }
inline u8 local8(u32 offset) { return rd8(R.EBP - offset); }
inline void set_local8(u32 offset, u8 v) { wr8(R.EBP - offset, v); }
// Frameless functions address their locals from ESP: [ESP + offset].
inline u32 esp32(u32 offset) { return rd32(R.ESP + offset); }
inline void set_esp32(u32 offset, u32 v) { wr32(R.ESP + offset, v); }

// PUSHAD: EAX, ECX, EDX, EBX, the ESP from before the first push, EBP, ESI,
// EDI.  POPAD takes them back in reverse; the saved ESP is read and dropped.
// The frame of a function that keeps EBX, ECX, EDX, ESI and EDI: pushed in
// that order on entry and popped in reverse before it returns.
inline void push_kept() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
}
inline void pop_kept() {
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
}

inline void pushad() {
    u32 esp = R.ESP;
    push32(R.EAX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.EBX);
    push32(esp);
    push32(R.EBP);
    push32(R.ESI);
    push32(R.EDI);
}
inline void popad() {
    R.EDI = pop32();
    R.ESI = pop32();
    R.EBP = pop32();
    pop32();
    R.EBX = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EAX = pop32();
}

// ---------------------------------------------------------------------------
// Flags

u32 rt_get_eflags();
void rt_set_eflags(u32 image);
void rt_cli();
void rt_sti();
[[noreturn]] void rt_hlt();

// Every helper below sets the flags the instruction defines, exactly as the
// processor does.  Where Intel leaves a flag (or a result) undefined, the
// helpers keep one fixed rule, so that a translated function behaves the same
// on every run:
//
// - A flag left undefined keeps its value, except where this list says
//   otherwise.  So: SF, ZF, AF, PF after MUL and IMUL; all six after DIV and
//   IDIV; OF, SF, AF, PF after BT, BTS, BTR, BTC; CF, OF, SF, AF, PF after
//   BSF and BSR; AF after SHL, SHR, SAR, SHLD, SHRD; OF, SF, ZF, PF after AAA
//   and AAS; OF after DAA and DAS; OF, AF, CF after AAM and AAD.
// - AF after AND, OR, XOR and TEST is cleared.
// - OF after a shift or rotate whose masked count is not 1 is the formula of
//   a count of 1 applied to the final values: MSB(result) XOR CF for SHL,
//   ROL and RCL; MSB(operand) for SHR; 0 for SAR; the two top bits of the
//   result XORed for ROR and RCR; MSB(result) XOR MSB(destination) (the sign
//   changed) for SHLD and SHRD.
// - CF after SHL or SHR by a count at or above the width is the bit the shift
//   moves out of a wider operand: bit (width - count) of the operand for SHL
//   and bit (count - 1) for SHR, 0 when that position lies outside it.
// - SHLD and SHRD of words by a count of 17 to 31 (result and CF undefined)
//   shift the 48-bit chain destination:source:destination, so the
//   destination's bits come round again after the source's; CF is the last
//   bit moved out of that chain.
// - BSF and BSR with a zero source keep the destination (and set ZF).

template <class T> constexpr int bits_of = (int)sizeof(T) * 8;
template <class T> inline u8 msb_of(T v) { return (u8)((v >> (bits_of<T> - 1)) & 1); }

// The flags after an addition or subtraction of a and b (see ArithFlags),
// or as an image.
template <class T>
inline void arith_set(u8 kind, T a, T b) {
    constexpr u8 shift = 32 - bits_of<T>;
    R.arith.a = (u32)a << shift;
    R.arith.b = (u32)b << shift;
    R.arith.op = kind | shift;
}
// The same with CF kept (INC and DEC).
template <class T>
inline void arith_set_keep_cf(u8 kind, T a, T b) {
    u8 cf = arith_flag<CF_MASK>(R.arith);
    arith_set<T>(kind, a, b);
    R.arith.op |= ARITH_CF_KEPT | (cf ? ARITH_CF_VALUE : 0);
}
inline void arith_set_image(u32 image) {
    R.arith.a = image;
    R.arith.b = 0;
    R.arith.op = ARITH_IMAGE;
}
// SF, ZF and PF of a result at their places in EFLAGS.
template <class T>
inline u32 szp_bits(T r) {
    return (u32)((std::make_signed_t<T>)r < 0) << 7 | (u32)(r == 0) << 6 | (u32)!__builtin_parity((u8)r) << 2;
}
// ZF, SF and PF of a result; OF and AF keep their values.
template <class T>
inline void set_szp(T r) {
    arith_set_image((arith_image(R.arith) & (CF_MASK | OF_MASK | AF_MASK)) | szp_bits<T>(r));
}
// CF, OF, ZF, SF and PF of a result; AF keeps its value.
template <class T>
inline void set_coszp(u8 cf, u8 of, T r) {
    arith_set_image((u32)arith_flag<AF_MASK>(R.arith) << 4 | cf | (u32)of << 11 | szp_bits<T>(r));
}
// CF and OF, the others keep their values.
inline void set_cf_of(u8 cf, u8 of) {
    arith_set_image((arith_image(R.arith) & ~(CF_MASK | OF_MASK)) | cf | (u32)of << 11);
}

template <class T>
inline T alu_add(T a, T b) {
    arith_set<T>(ARITH_ADD, a, b);
    return (T)(a + b);
}
template <class T>
inline T alu_adc(T a, T b) {
    u64 c = R.CF;
    T r = (T)(a + b + c);
    u32 cf = ((u64)a + b + c) >> bits_of<T> ? 1 : 0;
    arith_set_image(cf | (u32)msb_of<T>((T)((a ^ r) & (b ^ r))) << 11 | (u32)((a ^ b ^ r) & 0x10) | szp_bits<T>(r));
    return r;
}
template <class T>
inline T alu_sub(T a, T b) {
    arith_set<T>(ARITH_SUB, a, b);
    return (T)(a - b);
}
template <class T>
inline T alu_sbb(T a, T b) {
    u64 c = R.CF;
    T r = (T)(a - b - c);
    u32 cf = (u64)a < (u64)b + c;
    arith_set_image(cf | (u32)msb_of<T>((T)((a ^ b) & (a ^ r))) << 11 | (u32)((a ^ b ^ r) & 0x10) | szp_bits<T>(r));
    return r;
}
template <class T>
inline T alu_logic(T r) {  // AND, OR, XOR, TEST: CF = OF = 0, AF cleared
    arith_set<T>(ARITH_ADD, r, 0);
    return r;
}
template <class T>
inline T alu_inc(T a) {  // CF unchanged
    arith_set_keep_cf<T>(ARITH_ADD, a, 1);
    return (T)(a + 1);
}
template <class T>
inline T alu_dec(T a) {  // CF unchanged
    arith_set_keep_cf<T>(ARITH_SUB, a, 1);
    return (T)(a - 1);
}
template <class T>
inline T alu_neg(T a) {
    arith_set<T>(ARITH_SUB, 0, a);
    return (T)(0 - a);
}
// Shifts and rotates take the count as the processor does (masked to 5 bits);
// a count of 0 changes no flag.
template <class T>
inline T alu_shl(T a, u32 count) {
    u32 c = count & 31;
    if (c == 0) return a;
    u64 wide = (u64)a << c;
    T r = (T)wide;
    u8 cf = (wide >> bits_of<T>) & 1;
    set_coszp<T>(cf, msb_of<T>(r) ^ cf, r);
    return r;
}
template <class T>
inline T alu_shr(T a, u32 count) {
    u32 c = count & 31;
    if (c == 0) return a;
    T r = (T)((u64)a >> c);
    set_coszp<T>(((u64)a >> (c - 1)) & 1, msb_of<T>(a), r);
    return r;
}
template <class T>
inline T alu_sar(T a, u32 count) {
    u32 c = count & 31;
    if (c == 0) return a;
    using S = std::make_signed_t<T>;
    i64 s = (S)a;
    T r = (T)(s >> c);
    set_coszp<T>((s >> (c - 1)) & 1, 0, r);
    return r;
}
template <class T>
inline T alu_rol(T a, u32 count) {
    u32 c = count & 31;
    if (c == 0) return a;
    u32 k = c % bits_of<T>;
    T r = k ? (T)((a << k) | (a >> (bits_of<T> - k))) : a;
    set_cf_of(r & 1, msb_of<T>(r) ^ (r & 1));
    return r;
}
template <class T>
inline T alu_ror(T a, u32 count) {
    u32 c = count & 31;
    if (c == 0) return a;
    u32 k = c % bits_of<T>;
    T r = k ? (T)((a >> k) | (a << (bits_of<T> - k))) : a;
    set_cf_of(msb_of<T>(r), msb_of<T>(r) ^ ((r >> (bits_of<T> - 2)) & 1));
    return r;
}
// RCL and RCR rotate the ring of the operand and CF (width + 1 bits); the
// masked count is taken modulo the ring's size, so a byte rotated by 9 or a
// word by 17 keeps its value and CF (OF still follows the rule above).
template <class T>
inline T alu_rcl(T a, u32 count) {
    u32 c = count & 31;
    if (c == 0) return a;
    constexpr int W = bits_of<T>;
    constexpr u64 ring_mask = (2ull << W) - 1;
    u32 k = c % (W + 1);
    T r = a;
    if (k) {
        u64 ring = ((u64)R.CF << W) | a;
        ring = ((ring << k) | (ring >> (W + 1 - k))) & ring_mask;
        r = (T)ring;
        R.CF = (ring >> W) & 1;
    }
    R.OF = msb_of<T>(r) ^ R.CF;
    return r;
}
template <class T>
inline T alu_rcr(T a, u32 count) {
    u32 c = count & 31;
    if (c == 0) return a;
    constexpr int W = bits_of<T>;
    constexpr u64 ring_mask = (2ull << W) - 1;
    u32 k = c % (W + 1);
    T r = a;
    if (k) {
        u64 ring = ((u64)R.CF << W) | a;
        ring = ((ring >> k) | (ring << (W + 1 - k))) & ring_mask;
        r = (T)ring;
        R.CF = (ring >> W) & 1;
    }
    R.OF = msb_of<T>(r) ^ ((r >> (W - 2)) & 1);
    return r;
}
// SHLD dst, src, count: dst shifted left, the vacated bits filled from the top
// of src.  SHRD: dst shifted right, filled from the bottom of src.  The
// source is never changed.
template <class T>
inline T alu_shld(T dst, T src, u32 count) {
    u32 c = count & 31;
    if (c == 0) return dst;
    constexpr int W = bits_of<T>;
    constexpr int N = W == 16 ? 48 : 64;  // width of the chain
    u64 chain = ((u64)dst << W) | src;
    if constexpr (W == 16) chain = (chain << 16) | dst;
    T r = (T)((chain << c) >> (N - W));
    set_coszp<T>((chain >> (N - c)) & 1, msb_of<T>(r) ^ msb_of<T>(dst), r);
    return r;
}
template <class T>
inline T alu_shrd(T dst, T src, u32 count) {
    u32 c = count & 31;
    if (c == 0) return dst;
    constexpr int W = bits_of<T>;
    u64 chain = ((u64)src << W) | dst;
    if constexpr (W == 16) chain |= (u64)dst << 32;
    T r = (T)(chain >> c);
    set_coszp<T>((chain >> (c - 1)) & 1, msb_of<T>(r) ^ msb_of<T>(dst), r);
    return r;
}

#define MOXEL_ALU_SIZES(op)                                          \
    inline u8 op##8(u8 a, u8 b) { return alu_##op<u8>(a, b); }      \
    inline u16 op##16(u16 a, u16 b) { return alu_##op<u16>(a, b); } \
    inline u32 op##32(u32 a, u32 b) { return alu_##op<u32>(a, b); }
MOXEL_ALU_SIZES(add)
MOXEL_ALU_SIZES(adc)
MOXEL_ALU_SIZES(sub)
MOXEL_ALU_SIZES(sbb)
#undef MOXEL_ALU_SIZES
#define MOXEL_ALU_SIZES(op)                                            \
    inline u8 op##8(u8 a, u32 c) { return alu_##op<u8>(a, c); }       \
    inline u16 op##16(u16 a, u32 c) { return alu_##op<u16>(a, c); }   \
    inline u32 op##32(u32 a, u32 c) { return alu_##op<u32>(a, c); }
MOXEL_ALU_SIZES(shl)
MOXEL_ALU_SIZES(shr)
MOXEL_ALU_SIZES(sar)
MOXEL_ALU_SIZES(rol)
MOXEL_ALU_SIZES(ror)
MOXEL_ALU_SIZES(rcl)
MOXEL_ALU_SIZES(rcr)
#undef MOXEL_ALU_SIZES
#define MOXEL_ALU_SIZES(op)                                   \
    inline u8 op##8(u8 a) { return alu_##op<u8>(a); }        \
    inline u16 op##16(u16 a) { return alu_##op<u16>(a); }    \
    inline u32 op##32(u32 a) { return alu_##op<u32>(a); }
MOXEL_ALU_SIZES(inc)
MOXEL_ALU_SIZES(dec)
MOXEL_ALU_SIZES(neg)
#undef MOXEL_ALU_SIZES

inline u16 shld16(u16 dst, u16 src, u32 count) { return alu_shld<u16>(dst, src, count); }
inline u32 shld32(u32 dst, u32 src, u32 count) { return alu_shld<u32>(dst, src, count); }
inline u16 shrd16(u16 dst, u16 src, u32 count) { return alu_shrd<u16>(dst, src, count); }
inline u32 shrd32(u32 dst, u32 src, u32 count) { return alu_shrd<u32>(dst, src, count); }

inline u8 and8(u8 a, u8 b) { return alu_logic<u8>(a & b); }
inline u16 and16(u16 a, u16 b) { return alu_logic<u16>(a & b); }
inline u32 and32(u32 a, u32 b) { return alu_logic<u32>(a & b); }
inline u8 or8(u8 a, u8 b) { return alu_logic<u8>(a | b); }
inline u16 or16(u16 a, u16 b) { return alu_logic<u16>(a | b); }
inline u32 or32(u32 a, u32 b) { return alu_logic<u32>(a | b); }
inline u8 xor8(u8 a, u8 b) { return alu_logic<u8>(a ^ b); }
inline u16 xor16(u16 a, u16 b) { return alu_logic<u16>(a ^ b); }
inline u32 xor32(u32 a, u32 b) { return alu_logic<u32>(a ^ b); }
inline void test8(u8 a, u8 b) { alu_logic<u8>(a & b); }
inline void test16(u16 a, u16 b) { alu_logic<u16>(a & b); }
inline void test32(u32 a, u32 b) { alu_logic<u32>(a & b); }
inline void cmp8(u8 a, u8 b) { alu_sub<u8>(a, b); }
inline void cmp16(u16 a, u16 b) { alu_sub<u16>(a, b); }
inline void cmp32(u32 a, u32 b) { alu_sub<u32>(a, b); }
inline u8 not8(u8 a) { return (u8)~a; }  // NOT changes no flag
inline u16 not16(u16 a) { return (u16)~a; }
inline u32 not32(u32 a) { return ~a; }

// XADD: the destination takes the sum (flags as ADD), the source register
// the old destination.  The helper gets the source register by reference
// and the destination's value, and returns the new destination:
//   wr32(a, xadd32(R.ECX, rd32(a)));         // XADD [a], ECX
//   R.EBX = xadd32(R.ECX, R.EBX);            // XADD EBX, ECX
// A byte or word register goes through a local and set_lo8/set_hi8/set_lo16.
inline u8 xadd8(u8& src, u8 dst) { u8 r = alu_add<u8>(dst, src); src = dst; return r; }
inline u16 xadd16(u16& src, u16 dst) { u16 r = alu_add<u16>(dst, src); src = dst; return r; }
inline u32 xadd32(u32& src, u32 dst) { u32 r = alu_add<u32>(dst, src); src = dst; return r; }

// CMPXCHG dst, src: flags as CMP accumulator, dst.  Equal: the result (the
// new destination) is src.  Not equal: AL/AX/EAX takes dst and the result is
// dst unchanged (the processor writes it back either way):
//   wr32(a, cmpxchg32(rd32(a), R.ECX));      // CMPXCHG [a], ECX
inline u8 cmpxchg8(u8 dst, u8 src) {
    alu_sub<u8>(lo8(R.EAX), dst);
    if (R.ZF) return src;
    set_lo8(R.EAX, dst);
    return dst;
}
inline u16 cmpxchg16(u16 dst, u16 src) {
    alu_sub<u16>(lo16(R.EAX), dst);
    if (R.ZF) return src;
    set_lo16(R.EAX, dst);
    return dst;
}
inline u32 cmpxchg32(u32 dst, u32 src) {
    alu_sub<u32>(R.EAX, dst);
    if (R.ZF) return src;
    R.EAX = dst;
    return dst;
}

// Bit tests.  BT sets CF to the selected bit; BTS, BTR and BTC also set,
// clear or complement it and return the new value.  The register forms (and
// every form with an immediate bit number) take the bit number modulo the
// operand's width; ZF is unchanged.
template <class T>
inline T bit_mask_of(u32 bit) { return (T)((T)1 << (bit & (bits_of<T> - 1))); }
inline void bt16(u16 base, u32 bit) { R.CF = (base & bit_mask_of<u16>(bit)) != 0; }
inline void bt32(u32 base, u32 bit) { R.CF = (base & bit_mask_of<u32>(bit)) != 0; }
inline u16 bts16(u16 base, u32 bit) { bt16(base, bit); return (u16)(base | bit_mask_of<u16>(bit)); }
inline u32 bts32(u32 base, u32 bit) { bt32(base, bit); return base | bit_mask_of<u32>(bit); }
inline u16 btr16(u16 base, u32 bit) { bt16(base, bit); return (u16)(base & ~bit_mask_of<u16>(bit)); }
inline u32 btr32(u32 base, u32 bit) { bt32(base, bit); return base & ~bit_mask_of<u32>(bit); }
inline u16 btc16(u16 base, u32 bit) { bt16(base, bit); return (u16)(base ^ bit_mask_of<u16>(bit)); }
inline u32 btc32(u32 base, u32 bit) { bt32(base, bit); return base ^ bit_mask_of<u32>(bit); }

// The memory forms with a register bit offset: the offset is signed and
// reaches any bit around the operand's address.  bt_mem and its kin (dword
// operand size) work on the dword at addr + 4 * floor(offset / 32), bit
// offset mod 32; the ..._mem16 forms (word operand size, a 16-bit offset) on
// the word at addr + 2 * floor(offset / 16), bit offset mod 16.
inline u32 bit_mem_addr32(u32 addr, u32 offset) { return addr + (u32)((i32)offset >> 5) * 4u; }
inline u32 bit_mem_addr16(u32 addr, u16 offset) { return addr + (u32)(i32)((i16)offset >> 4) * 2u; }
inline void bt_mem(u32 addr, u32 offset) { bt32(rd32(bit_mem_addr32(addr, offset)), offset); }
inline void bts_mem(u32 addr, u32 offset) {
    u32 a = bit_mem_addr32(addr, offset);
    wr32(a, bts32(rd32(a), offset));
}
inline void btr_mem(u32 addr, u32 offset) {
    u32 a = bit_mem_addr32(addr, offset);
    wr32(a, btr32(rd32(a), offset));
}
inline void btc_mem(u32 addr, u32 offset) {
    u32 a = bit_mem_addr32(addr, offset);
    wr32(a, btc32(rd32(a), offset));
}
inline void bt_mem16(u32 addr, u16 offset) { bt16(rd16(bit_mem_addr16(addr, offset)), offset); }
inline void bts_mem16(u32 addr, u16 offset) {
    u32 a = bit_mem_addr16(addr, offset);
    wr16(a, bts16(rd16(a), offset));
}
inline void btr_mem16(u32 addr, u16 offset) {
    u32 a = bit_mem_addr16(addr, offset);
    wr16(a, btr16(rd16(a), offset));
}
inline void btc_mem16(u32 addr, u16 offset) {
    u32 a = bit_mem_addr16(addr, offset);
    wr16(a, btc16(rd16(a), offset));
}

// BSF and BSR: the number of the lowest (highest) set bit of src, ZF = 0.
// A zero src sets ZF and returns dst, the destination's old value.
inline u16 bsf16(u16 dst, u16 src) {
    R.ZF = src == 0;
    return src ? (u16)__builtin_ctz(src) : dst;
}
inline u32 bsf32(u32 dst, u32 src) {
    R.ZF = src == 0;
    return src ? (u32)__builtin_ctz(src) : dst;
}
inline u16 bsr16(u16 dst, u16 src) {
    R.ZF = src == 0;
    return src ? (u16)(31 - __builtin_clz(src)) : dst;
}
inline u32 bsr32(u32 dst, u32 src) {
    R.ZF = src == 0;
    return src ? (u32)(31 - __builtin_clz(src)) : dst;
}

inline u32 bswap32(u32 a) { return __builtin_bswap32(a); }  // no flags

// Multiplication and division with the register pairs of the processor.  A
// divisor of 0 or a quotient that does not fit its register ends in
// rt_divide_error, before any register changes.
[[noreturn]] void rt_divide_error();

inline void mul32(u32 src) {  // EDX:EAX = EAX * src
    u64 p = (u64)R.EAX * src;
    R.EAX = (u32)p;
    R.EDX = (u32)(p >> 32);
    u8 over = R.EDX != 0;
    set_cf_of(over, over);
}
inline void imul32(u32 src) {  // EDX:EAX = EAX * src, signed
    i64 p = (i64)(i32)R.EAX * (i32)src;
    R.EAX = (u32)p;
    R.EDX = (u32)((u64)p >> 32);
    u8 over = p != (i64)(i32)p;
    set_cf_of(over, over);
}
inline u32 imul32(u32 a, u32 b) {  // two- and three-operand forms
    i64 p = (i64)(i32)a * (i32)b;
    u8 over = p != (i64)(i32)p;
    set_cf_of(over, over);
    return (u32)p;
}
inline void imul16(u16 src) {  // DX:AX = AX * src, signed
    i32 p = (i32)(i16)lo16(R.EAX) * (i16)src;
    set_lo16(R.EAX, (u16)p);
    set_lo16(R.EDX, (u16)((u32)p >> 16));
    u8 over = p != (i32)(i16)p;
    set_cf_of(over, over);
}
inline u16 imul16(u16 a, u16 b) {  // two- and three-operand forms
    i32 p = (i32)(i16)a * (i16)b;
    u8 over = p != (i32)(i16)p;
    set_cf_of(over, over);
    return (u16)p;
}
inline void mul16(u16 src) {  // DX:AX = AX * src
    u32 p = (u32)lo16(R.EAX) * src;
    set_lo16(R.EAX, (u16)p);
    set_lo16(R.EDX, (u16)(p >> 16));
    u8 over = (p >> 16) != 0;
    set_cf_of(over, over);
}
inline void mul8(u8 src) {  // AX = AL * src
    u16 p = (u16)(lo8(R.EAX) * src);
    set_lo16(R.EAX, p);
    u8 over = (p >> 8) != 0;
    set_cf_of(over, over);
}
inline void imul8(u8 src) {  // AX = AL * src, signed
    i16 p = (i16)((i8)lo8(R.EAX) * (i8)src);
    set_lo16(R.EAX, (u16)p);
    u8 over = p != (i16)(i8)p;
    set_cf_of(over, over);
}
// The host traps on the one quotient it cannot form, the most negative
// dividend by -1: idiv32 catches it before dividing, the narrower signed
// divisions divide in a type wider than their dividend.
inline void div32(u32 src) {  // EAX = EDX:EAX / src, EDX = remainder
    if (src == 0) rt_divide_error();
    u64 n = ((u64)R.EDX << 32) | R.EAX;
    u64 q = n / src;
    if (q > 0xFFFFFFFFu) rt_divide_error();
    R.EAX = (u32)q;
    R.EDX = (u32)(n % src);
}
inline void idiv32(u32 src) {
    i64 d = (i32)src;
    if (d == 0) rt_divide_error();
    i64 n = (i64)(((u64)R.EDX << 32) | R.EAX);
    if (n == INT64_MIN && d == -1) rt_divide_error();
    i64 q = n / d;
    if (q != (i64)(i32)q) rt_divide_error();
    R.EAX = (u32)(i32)q;
    R.EDX = (u32)(i32)(n % d);
}
inline void div16(u16 src) {  // AX = DX:AX / src, DX = remainder
    if (src == 0) rt_divide_error();
    u32 n = ((u32)lo16(R.EDX) << 16) | lo16(R.EAX);
    u32 q = n / src;
    if (q > 0xFFFF) rt_divide_error();
    set_lo16(R.EAX, (u16)q);
    set_lo16(R.EDX, (u16)(n % src));
}
inline void idiv16(u16 src) {
    i64 d = (i16)src;
    if (d == 0) rt_divide_error();
    i64 n = (i32)(((u32)lo16(R.EDX) << 16) | lo16(R.EAX));
    i64 q = n / d;
    if (q != (i64)(i16)q) rt_divide_error();
    set_lo16(R.EAX, (u16)q);
    set_lo16(R.EDX, (u16)(n % d));
}
inline void div8(u8 src) {  // AL = AX / src, AH = remainder
    if (src == 0) rt_divide_error();
    u16 n = lo16(R.EAX);
    u16 q = n / src;
    if (q > 0xFF) rt_divide_error();
    set_lo8(R.EAX, (u8)q);
    set_hi8(R.EAX, (u8)(n % src));
}
inline void idiv8(u8 src) {
    i32 d = (i8)src;
    if (d == 0) rt_divide_error();
    i32 n = (i16)lo16(R.EAX);
    i32 q = n / d;
    if (q != (i32)(i8)q) rt_divide_error();
    set_lo8(R.EAX, (u8)q);
    set_hi8(R.EAX, (u8)(n % d));
}
// The same divisions on values, for code that keeps them in locals: the
// dividend is EDX:EAX (a 32-bit one after CDQ, or XOR EDX, EDX, converts
// to it), the quotient must fit 32 bits, else rt_divide_error.
inline i32 idiv_quot(i64 n, i32 d) {
    if (d == 0 || (n == INT64_MIN && d == -1) || n / d != (i32)(n / d)) rt_divide_error();
    return (i32)(n / d);
}
inline i32 idiv_rem(i64 n, i32 d) { return (i32)(n - (i64)idiv_quot(n, d) * d); }
inline u32 div_quot(u64 n, u32 d) {
    if (d == 0 || n / d > 0xFFFFFFFFu) rt_divide_error();
    return (u32)(n / d);
}
inline u32 div_rem(u64 n, u32 d) { return (u32)(n - (u64)div_quot(n, d) * d); }
// Signed 32-bit arithmetic that wraps as the processor's does (C++'s would
// be undefined on overflow).
inline i32 wrap_add(i32 a, i32 b) { return (i32)((u32)a + (u32)b); }
inline i32 wrap_sub(i32 a, i32 b) { return (i32)((u32)a - (u32)b); }
inline i32 wrap_mul(i32 a, i32 b) { return (i32)((u32)a * (u32)b); }
inline i32 wrap_sq(i32 v) { return wrap_mul(v, v); }

inline void cbw() { set_lo16(R.EAX, (u16)(i16)(i8)lo8(R.EAX)); }
inline void cwd() { set_lo16(R.EDX, (R.EAX & 0x8000u) ? 0xFFFFu : 0); }
inline void cdq() { R.EDX = (R.EAX & 0x80000000u) ? 0xFFFFFFFFu : 0; }
inline void cwde() { R.EAX = (u32)(i32)(i16)lo16(R.EAX); }

// Decimal adjustments of AL (AX for AAA, AAS, AAD).
inline void daa() {  // after an addition of packed BCD bytes
    u8 al = lo8(R.EAX);
    u8 high = al > 0x99 || R.CF;
    if ((al & 0xF) > 9 || R.AF) {
        al = (u8)(al + 6);
        R.AF = 1;
    } else {
        R.AF = 0;
    }
    if (high) al = (u8)(al + 0x60);
    R.CF = high;
    set_lo8(R.EAX, al);
    set_szp<u8>(al);
}
inline void das() {  // after a subtraction of packed BCD bytes
    u8 al = lo8(R.EAX);
    u8 high = al > 0x99 || R.CF;
    u8 cf = 0;
    if ((al & 0xF) > 9 || R.AF) {
        cf = R.CF || al < 6;
        al = (u8)(al - 6);
        R.AF = 1;
    } else {
        R.AF = 0;
    }
    if (high) {
        al = (u8)(al - 0x60);
        cf = 1;
    }
    R.CF = cf;
    set_lo8(R.EAX, al);
    set_szp<u8>(al);
}
inline void aaa() {  // after an addition of unpacked BCD digits
    u8 adjust = (R.EAX & 0xF) > 9 || R.AF;
    if (adjust) set_lo16(R.EAX, (u16)(lo16(R.EAX) + 0x106));
    set_lo8(R.EAX, lo8(R.EAX) & 0xF);
    R.AF = R.CF = adjust;
}
inline void aas() {  // after a subtraction of unpacked BCD digits
    u8 adjust = (R.EAX & 0xF) > 9 || R.AF;
    if (adjust) set_lo16(R.EAX, (u16)(lo16(R.EAX) - 0x106));
    set_lo8(R.EAX, lo8(R.EAX) & 0xF);
    R.AF = R.CF = adjust;
}
inline void aam(u8 base) {  // AH = AL / base, AL = AL mod base
    if (base == 0) rt_divide_error();
    u8 al = lo8(R.EAX);
    set_hi8(R.EAX, (u8)(al / base));
    set_lo8(R.EAX, (u8)(al % base));
    set_szp<u8>(lo8(R.EAX));
}
inline void aad(u8 base) {  // AL = AH * base + AL, AH = 0
    u8 al = (u8)(lo8(R.EAX) + hi8(R.EAX) * base);
    set_lo16(R.EAX, al);
    set_szp<u8>(al);
}

// Conditions of Jcc, SETcc and CMOVcc.
// SF != OF is, after a subtraction, its operands compared as signed numbers.
inline bool arith_less() {
    const ArithFlags& f = R.arith;
    if ((f.op & ARITH_KIND) == ARITH_SUB) return (i32)f.a < (i32)f.b;
    return arith_flag<SF_MASK>(f) != arith_flag<OF_MASK>(f);
}
inline bool cc_o() { return arith_flag<OF_MASK>(R.arith); }
inline bool cc_no() { return !cc_o(); }
inline bool cc_b() { return arith_flag<CF_MASK>(R.arith); }
inline bool cc_ae() { return !cc_b(); }
inline bool cc_e() { return arith_flag<ZF_MASK>(R.arith); }
inline bool cc_ne() { return !cc_e(); }
inline bool cc_be() {
    const ArithFlags& f = R.arith;
    if (f.op == (ARITH_SUB | (f.op & ARITH_SHIFT))) return f.a <= f.b;  // below or equal, unsigned
    return cc_b() || cc_e();
}
inline bool cc_a() { return !cc_be(); }
inline bool cc_s() { return arith_flag<SF_MASK>(R.arith); }
inline bool cc_ns() { return !cc_s(); }
inline bool cc_p() { return arith_flag<PF_MASK>(R.arith); }
inline bool cc_np() { return !cc_p(); }
inline bool cc_l() { return arith_less(); }
inline bool cc_ge() { return !arith_less(); }
inline bool cc_le() { return cc_e() || arith_less(); }
inline bool cc_g() { return !cc_le(); }

// ---------------------------------------------------------------------------
// Control transfer

using GuestFn = void (*)();

void rt_call_ind(u32 target);
void rt_jump_ind(u32 target);
void rt_call_far(u32 target);
void rt_jump_far(u32 target);
void rt_iret();
void rt_retf(int n);
void rt_int(u8 vector);

void rt_poll();

// The poll tick at loop heads and calls: the budget is counted down and the
// scheduler called when it was 1 or less (one decrement and one branch).
inline void poll_tick() {
    if (--rt_poll_budget <= 0) [[unlikely]] {
        rt_poll();
        rt_rejoin();
    }
}

// CALL of a known function: push the guest return address, call natively.
inline void call(u32 return_address, GuestFn fn) {
    push32(return_address);
    fn();
}
// CALL through a register or memory operand.
inline void call_ind(u32 return_address, u32 target) {
    push32(return_address);
    rt_call_ind(target);
}
// Far CALL through a pointer: CS as a dword, the return offset, then the target.
inline void call_far(u32 return_address, u32 target) {
    push32(R.CS);
    push32(return_address);
    rt_call_far(target);
}

// RET, RET n: release the return address (and n argument bytes) and return.
#define RET() \
    do { R.ESP += 4; return; } while (0)
#define RETN(n) \
    do { R.ESP += 4 + (u32)(n); return; } while (0)
// JMP through a register, memory operand or jump table.
#define JMP_IND(target) \
    do { rt_jump_ind(target); return; } while (0)
// IRETD of a guest interrupt handler.
#define IRET() \
    do { rt_iret(); return; } while (0)
// RETF n.
#define RETF(n) \
    do { rt_retf(n); return; } while (0)

// Port I/O.
u8 rt_in8(u16 port);
u16 rt_in16(u16 port);
u32 rt_in32(u16 port);
void rt_out8(u16 port, u8 v);
void rt_out16(u16 port, u16 v);
void rt_out32(u16 port, u32 v);

// Segment loads: 0 ES, 1 CS, 2 SS, 3 DS, 4 FS, 5 GS.
void rt_load_seg(int reg, u16 selector);

// The host clock in microseconds, for guest waits that give up after a while.
u64 rt_host_time_us();
// Whether the running program's address table has a function at the address.
bool rt_has_function(u32 address);

// Diagnostics; rt_fatal never returns.
void rt_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void rt_trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void rt_fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void rt_unimplemented(u32 guest_address, const char* text);

// x87 and string instructions.
double rt_f80_load(u32 addr);
void rt_f80_store(u32 addr, double v);
void rt_fcom(double a, double b);
double rt_fround(double x);
void rt_fist(u32 addr, int size, double x);
void rt_fninit();
void rt_fnstenv(u32 addr);
void rt_fldenv(u32 addr);
void rt_fnsave(u32 addr);
void rt_frstor(u32 addr);
void rt_fxam();

// ST(i) of the x87 stack; push and pop move TOP.
inline double& st(int i) { return R.ST[(R.TOP + (u32)i) & 7]; }
inline void fpush(double v) { R.TOP = (R.TOP - 1) & 7; R.ST[R.TOP] = v; }
inline double fpop() { double v = R.ST[R.TOP]; R.TOP = (R.TOP + 1) & 7; return v; }

// FNSTSW: the status word with TOP in bits 11 to 13.  SAHF: AH into SF,
// ZF, AF, PF and CF, so that after FNSTSW AX a compare's C0 reads as CF,
// C2 as PF and C3 as ZF.
inline u16 fnstsw() { return (u16)((R.FSW & 0xC7FFu) | ((R.TOP & 7) << 11)); }
inline void sahf() {
    u8 ah = hi8(R.EAX);
    arith_set_image((arith_image(R.arith) & OF_MASK) | (ah & (SF_MASK | ZF_MASK | AF_MASK | PF_MASK | CF_MASK)));
}

void rt_movs(int size, int rep, u32 src_base);
void rt_stos(int size, int rep);
u32 rt_lods(int size, int rep, u32 src_base);
void rt_scas(int size, int kind, int flag_mask);
void rt_cmps(int size, int kind, u32 src_base, int flag_mask);
void rt_outs(int size, int rep, u32 src_base);
void rt_ins(int size, int rep);
void cmp_flags(int size, u32 a, u32 b, int flag_mask);
