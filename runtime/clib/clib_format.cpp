// Formatted output and input over guest memory: printf, sprintf, sscanf, and
// the number conversions strtol, atoi and atof.
//
// Format strings are guest data: they are read byte by byte from guest
// memory and interpreted here, never handed to the host's printf.  Values
// come from the guest stack, 4 bytes each, 8 for doubles and 64-bit integers.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clib/clib.h"

namespace {

// Reads the format string one byte at a time; it ends at its NUL or at the
// end of guest memory.
struct GuestText {
    u32 pos;
    u64 end;
    explicit GuestText(u32 a) : pos(a), end(clib_block_end(a)) {}
    int peek() const { return pos < end ? rd8(pos) : 0; }
    int next() {
        int c = peek();
        if (c) pos++;
        return c;
    }
};

enum Length { LEN_NONE, LEN_HH, LEN_H, LEN_L, LEN_LL, LEN_BIG_L };

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1;  // -1: none given
    Length length = LEN_NONE;
    char conv = 0;
};

// Counts what was produced and hands it to the sink; padding goes out in
// pieces so that a huge width never needs a huge host buffer.
struct Emitter {
    ClibOut& out;
    i64 count = 0;
    bool overflow = false;  // the count would no longer fit an int
    void put(const char* s, size_t n) {
        if (n == 0) return;
        out.put(s, n);
        count += (i64)n;
    }
    void put(const std::string& s) { put(s.data(), s.size()); }
    void repeat(char c, i64 n) {
        char buf[256];
        memset(buf, c, sizeof buf);
        while (n > 0) {
            size_t m = (size_t)std::min<i64>(n, (i64)sizeof buf);
            put(buf, m);
            n -= (i64)m;
        }
    }
    // Sign or prefix, zero padding, body, then `extra` zeros and the tail,
    // with the field width applied.
    void field(const Spec& sp, const std::string& prefix, i64 zeros, const std::string& body, bool zero_pad,
               i64 extra = 0, const std::string& tail = "") {
        i64 len = (i64)prefix.size() + zeros + (i64)body.size() + extra + (i64)tail.size();
        i64 pad = sp.width > len ? sp.width - len : 0;
        if (count + len + pad > INT_MAX) {
            overflow = true;
            return;
        }
        if (!sp.left && !zero_pad) repeat(' ', pad);
        put(prefix);
        if (!sp.left && zero_pad) repeat('0', pad);
        repeat('0', zeros);
        put(body);
        repeat('0', extra);
        put(tail);
        if (sp.left) repeat(' ', pad);
    }
};

// A decimal count of at most INT_MAX; false on overflow.
bool read_count(GuestText& f, int& value) {
    i64 v = 0;
    while (f.peek() >= '0' && f.peek() <= '9') {
        v = v * 10 + (f.next() - '0');
        if (v > INT_MAX) return false;
    }
    value = (int)v;
    return true;
}

std::string digits_of(u64 v, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    while (v) {
        s.insert(s.begin(), set[v % base]);
        v /= base;
    }
    return s;
}

void format_integer(Emitter& e, const Spec& sp, u32& ap) {
    bool is_signed = sp.conv == 'd' || sp.conv == 'i';
    bool wide = sp.length == LEN_LL || sp.length == LEN_BIG_L;
    u64 raw = wide ? rd64(ap) : rd32(ap);
    ap += wide ? 8 : 4;
    u64 mag;
    bool negative = false;
    if (is_signed) {
        i64 v = wide ? (i64)raw
              : sp.length == LEN_HH ? (i64)(i8)raw
              : sp.length == LEN_H  ? (i64)(i16)raw
                                    : (i64)(i32)raw;
        negative = v < 0;
        mag = negative ? 0 - (u64)v : (u64)v;
    } else {
        mag = wide ? raw : sp.length == LEN_HH ? (u8)raw : sp.length == LEN_H ? (u16)raw : (u32)raw;
    }
    unsigned base = sp.conv == 'o' ? 8 : (sp.conv == 'x' || sp.conv == 'X') ? 16 : 10;
    std::string body = digits_of(mag, base, sp.conv == 'X');
    if (sp.precision > INT_MAX - 64) {  // more digits than any count can hold
        e.overflow = true;
        return;
    }
    std::string prefix;
    if (negative) prefix = "-";
    else if (is_signed && sp.plus) prefix = "+";
    else if (is_signed && sp.space) prefix = " ";
    if (sp.alt && base == 16 && mag != 0) prefix += sp.conv == 'X' ? "0X" : "0x";
    i64 zeros = sp.precision > (int)body.size() ? sp.precision - (i64)body.size() : 0;
    if (sp.alt && base == 8 && zeros == 0 && (body.empty() || body[0] != '0')) zeros = 1;
    // Zero without a precision still shows its digit (the digits of 0 are none).
    if (mag == 0 && sp.precision < 0 && zeros == 0) body.push_back('0');
    e.field(sp, prefix, zeros, body, sp.zero && !sp.left && sp.precision < 0);
}

// A double's decimal (or hexadecimal) expansion ends long before this many
// digits; further digits are zeros and are added without formatting them.
constexpr int kExactDigits = 1100;

void format_double(Emitter& e, const Spec& sp, u32& ap) {
    double v = rdf64(ap);
    ap += 8;
    bool hex = sp.conv == 'a' || sp.conv == 'A';
    int prec = sp.precision >= 0 ? sp.precision : hex ? -1 : 6;  // -1: exact hexadecimal
    i64 extra = 0;
    if (prec > kExactDigits) {
        bool keeps_zeros = !(sp.conv == 'g' || sp.conv == 'G') || sp.alt;
        if (keeps_zeros && std::isfinite(v)) extra = prec - kExactDigits;
        prec = kExactDigits;
    }
    // Constant host formats: only the value and the precision are guest data.
    const char* fmt;
    switch (sp.conv) {
    case 'f': case 'F': fmt = sp.alt ? "%#.*f" : "%.*f"; break;
    case 'e': fmt = sp.alt ? "%#.*e" : "%.*e"; break;
    case 'E': fmt = sp.alt ? "%#.*E" : "%.*E"; break;
    case 'g': fmt = sp.alt ? "%#.*g" : "%.*g"; break;
    case 'G': fmt = sp.alt ? "%#.*G" : "%.*G"; break;
    case 'a': fmt = sp.alt ? "%#.*a" : "%.*a"; break;
    default: fmt = sp.alt ? "%#.*A" : "%.*A"; break;
    }
    int n = snprintf(nullptr, 0, fmt, prec, v);
    if (n < 0) return;
    std::string body((size_t)n + 1, '\0');
    snprintf(body.data(), body.size(), fmt, prec, v);
    body.resize((size_t)n);
    if (sp.conv == 'F')
        for (char& c : body)
            if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    std::string prefix;
    if (!body.empty() && body[0] == '-') {
        prefix = "-";
        body.erase(0, 1);
    } else if (sp.plus) {
        prefix = "+";
    } else if (sp.space) {
        prefix = " ";
    }
    // The exponent goes after any zeros added to the digits.
    std::string tail;
    if (extra > 0) {
        size_t x = body.find_first_of(hex ? "pP" : "eE");
        if (x != std::string::npos && sp.conv != 'f' && sp.conv != 'F') {
            tail = body.substr(x);
            body.resize(x);
        }
    }
    e.field(sp, prefix, 0, body, sp.zero && !sp.left && std::isfinite(v), extra, tail);
}

void format_string(Emitter& e, const Spec& sp, u32& ap) {
    u32 s = rd32(ap);
    ap += 4;
    size_t max = sp.precision < 0 ? (size_t)-1 : (size_t)sp.precision;
    std::string body = s ? clib_read_string(s, max) : std::string("(null)").substr(0, max);
    e.field(sp, "", 0, body, false);
}

void store_count(const Spec& sp, u32& ap, i64 count) {
    u32 dst = rd32(ap);
    ap += 4;
    switch (sp.length) {
    case LEN_HH: wr8(dst, (u8)count); break;
    case LEN_H: wr16(dst, (u16)count); break;
    case LEN_LL: case LEN_BIG_L: wr64(dst, (u64)count); break;
    default: wr32(dst, (u32)count); break;
    }
}

}  // namespace

i64 clib_format(u32 fmt, u32& ap, ClibOut& out) {
    GuestText f(fmt);
    Emitter e{out};
    std::string literal;
    for (;;) {
        int c = f.next();
        if (c != '%' || c == 0) {
            if (c) {
                literal.push_back((char)c);
                if (literal.size() < 256) continue;
            }
            e.put(literal);
            literal.clear();
            if (!c) break;
            continue;
        }
        e.put(literal);
        literal.clear();
        Spec sp;
        for (bool more = true; more;) {
            switch (f.peek()) {
            case '-': sp.left = true; f.next(); break;
            case '+': sp.plus = true; f.next(); break;
            case ' ': sp.space = true; f.next(); break;
            case '#': sp.alt = true; f.next(); break;
            case '0': sp.zero = true; f.next(); break;
            default: more = false;
            }
        }
        if (f.peek() == '*') {
            f.next();
            i32 w = (i32)rd32(ap);
            ap += 4;
            if (w < 0) {
                sp.left = true;
                if (w == INT_MIN) return -1;
                w = -w;
            }
            sp.width = w;
        } else if (!read_count(f, sp.width)) {
            return -1;
        }
        if (f.peek() == '.') {
            f.next();
            if (f.peek() == '*') {
                f.next();
                i32 pr = (i32)rd32(ap);
                ap += 4;
                sp.precision = pr < 0 ? -1 : pr;
            } else if (!read_count(f, sp.precision)) {
                return -1;
            }
        }
        switch (f.peek()) {
        case 'h':
            f.next();
            sp.length = LEN_H;
            if (f.peek() == 'h') { f.next(); sp.length = LEN_HH; }
            break;
        case 'l':
            f.next();
            sp.length = LEN_L;
            if (f.peek() == 'l') { f.next(); sp.length = LEN_LL; }
            break;
        case 'L': f.next(); sp.length = LEN_BIG_L; break;
        case 'j': f.next(); sp.length = LEN_LL; break;
        case 'z': case 't': f.next(); sp.length = LEN_L; break;
        }
        sp.conv = (char)f.next();
        switch (sp.conv) {
        case 0:
            return e.count > INT_MAX ? -1 : e.count;
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
            format_integer(e, sp, ap);
            break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            format_double(e, sp, ap);
            break;
        case 'c': {
            char ch = (char)rd32(ap);
            ap += 4;
            e.field(sp, "", 0, std::string(1, ch), false);
            break;
        }
        case 's':
            format_string(e, sp, ap);
            break;
        case 'p': {
            // A flat pointer: eight upper-case hexadecimal digits.
            char buf[9];
            u32 v = rd32(ap);
            ap += 4;
            for (int i = 7; i >= 0; i--, v >>= 4) buf[i] = "0123456789ABCDEF"[v & 15];
            buf[8] = 0;
            e.field(sp, "", 0, buf, false);
            break;
        }
        case 'n':
            store_count(sp, ap, e.count);
            break;
        case '%':
            e.put("%", 1);
            break;
        default:
            // Not a conversion: the character stands for itself.
            e.put(std::string(1, sp.conv));
            break;
        }
        if (e.overflow || e.count > INT_MAX) return -1;
    }
    return e.count > INT_MAX ? -1 : e.count;
}

// ---------------------------------------------------------------------------
// Numbers

static int digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

static bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Sign, optional "0x" (base 16 or 0) or leading "0" (base 0: octal), digits.
// White space is the caller's business.
ClibNumber clib_parse_integer(const char* s, size_t n, int base) {
    ClibNumber r;
    if (base < 0 || base == 1 || base > 36) return r;
    size_t i = 0;
    if (i < n && (s[i] == '+' || s[i] == '-')) r.negative = s[i++] == '-';
    if ((base == 0 || base == 16) && i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
        i + 2 < n && digit_value((unsigned char)s[i + 2]) < 16) {
        i += 2;
        base = 16;
    } else if (base == 0) {
        base = (i < n && s[i] == '0') ? 8 : 10;
    }
    size_t first = i;
    while (i < n && digit_value((unsigned char)s[i]) < base) {
        u64 d = (u64)digit_value((unsigned char)s[i++]);
        if (r.magnitude > (UINT64_MAX - d) / (u64)base) r.overflow = true;
        r.magnitude = r.magnitude * (u64)base + d;
    }
    if (i == first) return ClibNumber{};
    r.ok = true;
    r.used = i;
    return r;
}

double clib_parse_double(const char* s, size_t n, size_t* used) {
    size_t i = 0;
    if (i < n && (s[i] == '+' || s[i] == '-')) i++;
    size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') i++, digits++;
    if (i < n && s[i] == '.') {
        i++;
        while (i < n && s[i] >= '0' && s[i] <= '9') i++, digits++;
    }
    if (digits == 0) {
        *used = 0;
        return 0.0;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) j++;
        if (j < n && s[j] >= '0' && s[j] <= '9') {
            while (j < n && s[j] >= '0' && s[j] <= '9') j++;
            i = j;
        }
    }
    *used = i;
    // The prefix holds only a sign, digits, a point and an exponent.
    std::string copy(s, i);
    return strtod(copy.c_str(), nullptr);
}

// strtol's value for a parse: clamped to the 32-bit range.
static i32 clamp_long(const ClibNumber& r) {
    if (r.negative) return (r.overflow || r.magnitude > 0x80000000ull) ? INT32_MIN : (i32)(0 - r.magnitude);
    return (r.overflow || r.magnitude > 0x7FFFFFFFull) ? INT32_MAX : (i32)r.magnitude;
}

// White space, then a number of the base; the text is read up to the first
// character that cannot belong to one.
static ClibNumber parse_guest_integer(u32 text, int base, u32* end) {
    std::string s = clib_read_string(text, 4096);
    size_t ws = 0;
    while (ws < s.size() && is_space((unsigned char)s[ws])) ws++;
    ClibNumber r = clib_parse_integer(s.data() + ws, s.size() - ws, base);
    *end = r.ok ? text + (u32)(ws + r.used) : text;
    return r;
}

// strtol: EAX = text, EDX = address of the end pointer or 0, EBX = base.
void clib_strtol(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u32 end;
    ClibNumber r = parse_guest_integer(R.EAX, (int)R.EBX, &end);
    if (R.EDX) wr32(R.EDX, end);
    clib_leave(f, r.ok ? (u32)clamp_long(r) : 0);
}

// atoi: EAX = text -> EAX = its decimal value, 0 for a text that is no number.
void clib_atoi(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u32 end;
    ClibNumber r = parse_guest_integer(R.EAX, 10, &end);
    clib_leave(f, r.ok ? (u32)clamp_long(r) : 0);
}

// atof: EAX = text -> the double pushed as the new ST(0); 0.0 for a text that
// is no decimal number.
void clib_atof(const ClibProgram&) {
    ClibFrame f = clib_enter();
    std::string s = clib_read_string(R.EAX, 4096);
    size_t ws = 0, used = 0;
    while (ws < s.size() && is_space((unsigned char)s[ws])) ws++;
    double v = clib_parse_double(s.data() + ws, s.size() - ws, &used);
    fpush(v);
    clib_leave(f, R.EAX);
}

// ---------------------------------------------------------------------------
// printf, sprintf

namespace {

// Collects standard output and writes it to DOS handle 1 in pieces.
struct StdoutSink : ClibOut {
    std::string pending;
    bool failed = false;
    void flush() {
        if (pending.empty()) return;
        if (clib_dos_write(1, (const u8*)pending.data(), pending.size()) < 0) failed = true;
        pending.clear();
    }
    void put(const char* s, size_t n) override {
        pending.append(s, n);
        if (pending.size() >= 4096) flush();
    }
};

// Writes into guest memory up to the end of the block.
struct GuestSink : ClibOut {
    u32 pos;
    u64 end;
    explicit GuestSink(u32 dst) : pos(dst), end(clib_block_end(dst)) {}
    void put(const char* s, size_t n) override {
        u64 room = end - pos;
        u32 m = (u32)std::min<u64>(n, room);
        clib_write_bytes(pos, s, m);
        pos += m;
    }
};

}  // namespace

// printf: format and values on the stack -> EAX = characters written.
void clib_printf(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u32 fmt = rd32(f.esp + 4);
    u32 ap = f.esp + 8;
    StdoutSink out;
    i64 n = clib_format(fmt, ap, out);
    out.flush();
    clib_leave(f, (out.failed || n < 0) ? 0xFFFFFFFFu : (u32)n);
}

// sprintf: buffer, format and values on the stack -> EAX = characters written
// (without the NUL).
void clib_sprintf(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u32 buf = rd32(f.esp + 4);
    u32 fmt = rd32(f.esp + 8);
    u32 ap = f.esp + 12;
    GuestSink out(buf);
    i64 n = clib_format(fmt, ap, out);
    if (out.pos < out.end) wr8(out.pos, 0);
    clib_leave(f, n < 0 ? 0xFFFFFFFFu : (u32)n);
}

// ---------------------------------------------------------------------------
// sscanf

namespace {

struct ScanInput {
    GuestText t;
    u32 start;
    explicit ScanInput(u32 a) : t(a), start(a) {}
    u32 consumed() const { return t.pos - start; }
    void skip_space() {
        while (is_space(t.peek())) t.next();
    }
};

void store_int(u32 dst, Length len, u64 v) {
    switch (len) {
    case LEN_HH: wr8(dst, (u8)v); break;
    case LEN_H: wr16(dst, (u16)v); break;
    case LEN_LL: case LEN_BIG_L: wr64(dst, v); break;
    default: wr32(dst, (u32)v); break;
    }
}

}  // namespace

i32 clib_scan(u32 text, u32 fmt, u32 ap) {
    ScanInput in(text);
    GuestText f(fmt);
    i32 stored = 0;
    bool any_conversion = false;
    for (;;) {
        int c = f.next();
        if (c == 0) break;
        if (is_space(c)) {
            while (is_space(f.peek())) f.next();
            in.skip_space();
            continue;
        }
        if (c != '%') {
            if (in.t.peek() == 0 && !any_conversion) return -1;
            if (in.t.peek() != c) break;
            in.t.next();
            continue;
        }
        bool suppress = false;
        if (f.peek() == '*') {
            f.next();
            suppress = true;
        }
        int width = 0;
        bool has_width = f.peek() >= '1' && f.peek() <= '9';
        if (has_width && !read_count(f, width)) break;
        Length len = LEN_NONE;
        switch (f.peek()) {
        case 'h':
            f.next();
            len = LEN_H;
            if (f.peek() == 'h') { f.next(); len = LEN_HH; }
            break;
        case 'l':
            f.next();
            len = LEN_L;
            if (f.peek() == 'l') { f.next(); len = LEN_LL; }
            break;
        case 'L': f.next(); len = LEN_BIG_L; break;
        case 'j': f.next(); len = LEN_LL; break;
        case 'z': case 't': f.next(); len = LEN_L; break;
        }
        int conv = f.next();
        if (conv == 0) break;
        if (conv == '%') {
            in.skip_space();
            if (in.t.peek() != '%') break;
            in.t.next();
            continue;
        }
        if (conv == 'n') {
            if (!suppress) {
                store_int(rd32(ap), len, in.consumed());
                ap += 4;
            }
            continue;
        }
        if (conv != 'c') in.skip_space();
        if (in.t.peek() == 0) {
            if (!any_conversion) return -1;
            break;
        }
        if (conv == 'c' || conv == 's') {
            // The field, copied into the destination (never past the end of
            // guest memory); %s adds a NUL, %c does not.
            std::string field;
            u32 limit = has_width ? (u32)width : conv == 'c' ? 1 : UINT32_MAX;
            while (field.size() < limit && in.t.peek() && (conv == 'c' || !is_space(in.t.peek())))
                field.push_back((char)in.t.next());
            if (conv == 'c' && field.size() < limit) break;  // the text ended inside the field
            any_conversion = true;
            if (suppress) continue;
            if (conv == 's') field.push_back('\0');
            clib_write_bytes(rd32(ap), field.data(), (u32)field.size());
            ap += 4;
            stored++;
            continue;
        }
        int base;
        switch (conv) {
        case 'd': case 'u': base = 10; break;
        case 'i': base = 0; break;
        case 'x': case 'X': case 'p': base = 16; break;
        case 'o': base = 8; break;
        default: return stored;  // not a conversion this library reads
        }
        // The field: at most width characters from the text.
        std::string field;
        size_t limit = has_width ? (size_t)width : 4096;
        for (u32 p = in.t.pos; field.size() < limit && p < in.t.end; p++) {
            u8 ch = rd8(p);
            if (!ch) break;
            field.push_back((char)ch);
        }
        ClibNumber r = clib_parse_integer(field.data(), field.size(), base);
        if (!r.ok) break;  // no number: the destination is left as it is
        for (size_t i = 0; i < r.used; i++) in.t.next();
        any_conversion = true;
        if (suppress) continue;
        u64 v = r.negative ? 0 - r.magnitude : r.magnitude;
        if (conv == 'd' && len != LEN_LL && len != LEN_BIG_L) v = (u64)(i64)clamp_long(r);
        store_int(rd32(ap), len, v);
        ap += 4;
        stored++;
    }
    return stored;
}

// sscanf: text, format and destination pointers on the stack -> EAX = the
// number of conversions stored (-1 when the text ended before the first).
void clib_sscanf(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u32 text = rd32(f.esp + 4);
    u32 fmt = rd32(f.esp + 8);
    i32 n = clib_scan(text, fmt, f.esp + 12);
    clib_leave(f, (u32)n);
}
