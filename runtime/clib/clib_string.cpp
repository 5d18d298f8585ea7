// String and memory functions, and the x87 helpers pow and __CHP.
//
// A guest string ends at its NUL or at the end of guest memory.
#include <cmath>

#include "runtime/clib/clib.h"

namespace {

// Byte i of the guest string at a, 0 once the string has ended.
struct StringReader {
    u32 a;
    u64 end;
    explicit StringReader(u32 addr) : a(addr), end(clib_block_end(addr)) {}
    int at(u64 i) const { return a + i < end ? rd8((u32)(a + i)) : 0; }
};

int ascii_lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

int compare(u32 x, u32 y, u64 limit, bool fold) {
    StringReader a(x), b(y);
    for (u64 i = 0; i < limit; i++) {
        int ca = a.at(i), cb = b.at(i);
        if (fold) {
            ca = ascii_lower(ca);
            cb = ascii_lower(cb);
        }
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

}  // namespace

// memset: EAX = destination, EDX = byte, EBX = count -> EAX = destination.
void clib_memset(const ClibProgram&) {
    ClibFrame f = clib_enter();
    clib_fill(R.EAX, (u8)R.EDX, R.EBX);
    clib_leave(f, R.EAX);
}

// __STOSB: EAX = destination, EDX = fill pattern (its low byte), ECX = count;
// keeps every register.
void clib_stosb(const ClibProgram&) {
    ClibFrame f = clib_enter();
    clib_fill(R.EAX, (u8)R.EDX, R.ECX);
    clib_leave(f, R.EAX);
}

// strcmp: EAX, EDX = strings -> EAX = 0 when equal, else the difference of the
// first differing bytes (unsigned).
void clib_strcmp(const ClibProgram&) {
    ClibFrame f = clib_enter();
    clib_leave(f, (u32)compare(R.EAX, R.EDX, UINT64_MAX, false));
}

// stricmp: as strcmp, ignoring the case of ASCII letters.
void clib_stricmp(const ClibProgram&) {
    ClibFrame f = clib_enter();
    clib_leave(f, (u32)compare(R.EAX, R.EDX, UINT64_MAX, true));
}

// strncmp: EAX, EDX = strings, EBX = at most so many characters.
void clib_strncmp(const ClibProgram&) {
    ClibFrame f = clib_enter();
    clib_leave(f, (u32)compare(R.EAX, R.EDX, R.EBX, false));
}

// strstr: EAX = string, EDX = text to find -> EAX = first occurrence or 0.
void clib_strstr(const ClibProgram&) {
    ClibFrame f = clib_enter();
    std::string text = clib_read_string(R.EAX);
    std::string pattern = clib_read_string(R.EDX);
    size_t at = text.find(pattern);
    clib_leave(f, at == std::string::npos ? 0 : R.EAX + (u32)at);
}

// strupr: EAX = string; a-z become A-Z in place -> EAX = string.
void clib_strupr(const ClibProgram&) {
    ClibFrame f = clib_enter();
    StringReader s(R.EAX);
    for (u64 i = 0;; i++) {
        int c = s.at(i);
        if (!c) break;
        if (c >= 'a' && c <= 'z') wr8((u32)(R.EAX + i), (u8)(c - 32));
    }
    clib_leave(f, R.EAX);
}

// pow: doubles x at [ESP+4] and y at [ESP+12] -> pow(x, y) pushed as ST(0);
// the callee removes its 16 argument bytes.
void clib_pow(const ClibProgram&) {
    ClibFrame f = clib_enter();
    double x = rdf64(f.esp + 4), y = rdf64(f.esp + 12);
    fpush(std::pow(x, y));
    clib_leave(f, R.EAX, 16);
}

// __CHP: rounds ST(0) toward zero in place; the control word and every
// register come back unchanged.
void clib_chp(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u16 fcw = R.FCW;
    R.FCW |= 0x0C00;
    st(0) = rt_fround(st(0));
    R.FCW = fcw;
    clib_leave(f, R.EAX);
}
