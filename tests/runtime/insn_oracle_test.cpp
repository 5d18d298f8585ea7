// The instruction helpers against the processor itself.
//
// x86-64 executes the 8, 16 and 32-bit integer instructions with the results
// and flags of the 386 and later, so every helper is run next to the real
// instruction (inline assembly, flags set with POPF and read back with PUSHF)
// on the same operands and the same incoming flags.  Results and every flag
// the instruction defines must agree; a flag the instruction leaves undefined
// must follow the rule the header documents for it (mostly: unchanged).
//
// DAA, DAS, AAA, AAS, AAM and AAD do not exist in 64-bit mode: those helpers
// are compared with a step-by-step transcription of the processor manual's
// description of each instruction instead.
//
// The divisions never run a faulting case on the host: whether the processor
// would raise the divide error is decided in 128-bit arithmetic, and the
// helpers must then end in rt_divide_error (caught through the fatal hook).
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "guest_fixture.h"

namespace {

constexpr u32 kCF = 0x001, kPF = 0x004, kAF = 0x010, kZF = 0x040, kSF = 0x080, kOF = 0x800;
constexpr u32 kStatus = kCF | kPF | kAF | kZF | kSF | kOF;
constexpr u32 kFixed = 0x202;  // bit 1 and IF, as every program runs
constexpr int kRandomCases = 100000;  // per helper of 16 and 32 bits

// The host's flags around one instruction.  The stack pointer first steps
// over the red zone, where the compiler may keep live values.
#define FLAGS_IN "lea -128(%%rsp), %%rsp\n\tpush %[fin]\n\tpopfq\n\t"
#define FLAGS_OUT "\n\tpushfq\n\tpop %[fout]\n\tlea 128(%%rsp), %%rsp"

template <class T>
struct Host {
    T r;
    u32 f;
};

// Register operands take the size of their C++ type, so one template serves
// the 8, 16 and 32-bit forms.
#define HOST_BINARY(name, insn)                                                                    \
    template <class T>                                                                             \
    Host<T> host_##name(T a, T b, u32 fin) {                                                       \
        u64 f, in = fin;                                                                           \
        asm volatile(FLAGS_IN insn " %[b], %[a]" FLAGS_OUT                                         \
                     : [a] "+r"(a), [fout] "=r"(f)                                                 \
                     : [b] "r"(b), [fin] "r"(in)                                                   \
                     : "cc");                                                                      \
        return {a, (u32)f};                                                                        \
    }
HOST_BINARY(add, "add")
HOST_BINARY(adc, "adc")
HOST_BINARY(sub, "sub")
HOST_BINARY(sbb, "sbb")
HOST_BINARY(and, "and")
HOST_BINARY(or, "or")
HOST_BINARY(xor, "xor")
HOST_BINARY(test, "test")
HOST_BINARY(cmp, "cmp")
HOST_BINARY(imul2, "imul")
HOST_BINARY(bt, "bt")
HOST_BINARY(bts, "bts")
HOST_BINARY(btr, "btr")
HOST_BINARY(btc, "btc")
HOST_BINARY(bsf, "bsf")
HOST_BINARY(bsr, "bsr")

#define HOST_UNARY(name, insn)                                                                     \
    template <class T>                                                                             \
    Host<T> host_##name(T a, u32 fin) {                                                            \
        u64 f, in = fin;                                                                           \
        asm volatile(FLAGS_IN insn " %[a]" FLAGS_OUT : [a] "+r"(a), [fout] "=r"(f) : [fin] "r"(in) \
                     : "cc");                                                                      \
        return {a, (u32)f};                                                                        \
    }
HOST_UNARY(inc, "inc")
HOST_UNARY(dec, "dec")
HOST_UNARY(neg, "neg")
HOST_UNARY(not, "not")
HOST_UNARY(bswap, "bswap")

#define HOST_SHIFT(name, insn)                                                                     \
    template <class T>                                                                             \
    Host<T> host_##name(T a, u8 count, u32 fin) {                                                  \
        u64 f, in = fin;                                                                           \
        asm volatile(FLAGS_IN insn " %%cl, %[a]" FLAGS_OUT                                         \
                     : [a] "+r"(a), [fout] "=r"(f)                                                 \
                     : "c"(count), [fin] "r"(in)                                                   \
                     : "cc");                                                                      \
        return {a, (u32)f};                                                                        \
    }
HOST_SHIFT(shl, "shl")
HOST_SHIFT(shr, "shr")
HOST_SHIFT(sar, "sar")
HOST_SHIFT(rol, "rol")
HOST_SHIFT(ror, "ror")
HOST_SHIFT(rcl, "rcl")
HOST_SHIFT(rcr, "rcr")

#define HOST_DOUBLE_SHIFT(name, insn)                                                              \
    template <class T>                                                                             \
    Host<T> host_##name(T dst, T src, u8 count, u32 fin) {                                         \
        u64 f, in = fin;                                                                           \
        asm volatile(FLAGS_IN insn " %%cl, %[s], %[d]" FLAGS_OUT                                   \
                     : [d] "+r"(dst), [fout] "=r"(f)                                               \
                     : [s] "r"(src), "c"(count), [fin] "r"(in)                                     \
                     : "cc");                                                                      \
        return {dst, (u32)f};                                                                      \
    }
HOST_DOUBLE_SHIFT(shld, "shld")
HOST_DOUBLE_SHIFT(shrd, "shrd")

// One-operand forms working on the accumulator pair.
struct Pair {
    u32 eax, edx, f;
};
#define HOST_PAIR(name, insn)                                                                      \
    template <class T>                                                                             \
    Pair host_##name(u32 eax, u32 edx, T src, u32 fin) {                                           \
        u64 f, in = fin;                                                                           \
        asm volatile(FLAGS_IN insn " %[s]" FLAGS_OUT                                               \
                     : "+a"(eax), "+d"(edx), [fout] "=r"(f)                                        \
                     : [s] "r"(src), [fin] "r"(in)                                                 \
                     : "cc");                                                                      \
        return {eax, edx, (u32)f};                                                                 \
    }
HOST_PAIR(mul, "mul")
HOST_PAIR(imul, "imul")
HOST_PAIR(div, "div")
HOST_PAIR(idiv, "idiv")

#define HOST_EXTEND(name, insn)                                                                    \
    Pair host_##name(u32 eax, u32 edx) {                                                           \
        u64 f, in = kFixed;                                                                        \
        asm volatile(FLAGS_IN insn FLAGS_OUT : "+a"(eax), "+d"(edx), [fout] "=r"(f) : [fin] "r"(in) \
                     : "cc");                                                                      \
        return {eax, edx, (u32)f};                                                                 \
    }
HOST_EXTEND(cbw, "cbtw")
HOST_EXTEND(cwd, "cwtd")
HOST_EXTEND(cwde, "cwtl")
HOST_EXTEND(cdq, "cltd")

// XADD: the new destination in r, the new source in `src`.
template <class T>
Host<T> host_xadd(T& src, T dst, u32 fin) {
    u64 f, in = fin;
    asm volatile(FLAGS_IN "xadd %[s], %[d]" FLAGS_OUT
                 : [s] "+r"(src), [d] "+r"(dst), [fout] "=r"(f)
                 : [fin] "r"(in)
                 : "cc");
    return {dst, (u32)f};
}
// CMPXCHG: the new destination in r, the accumulator in `acc`.
template <class T>
Host<T> host_cmpxchg(T& acc, T dst, T src, u32 fin) {
    u64 f, in = fin;
    asm volatile(FLAGS_IN "cmpxchg %[s], %[d]" FLAGS_OUT
                 : "+a"(acc), [d] "+r"(dst), [fout] "=r"(f)
                 : [s] "r"(src), [fin] "r"(in)
                 : "cc");
    return {dst, (u32)f};
}

// The memory forms of the bit tests with a register bit offset.
#define HOST_BIT_MEM(name, insn)                                                                   \
    template <class T>                                                                             \
    u32 host_##name##_mem(u8* base, T offset, u32 fin) {                                           \
        u64 f, in = fin;                                                                           \
        asm volatile(FLAGS_IN insn " %[o], (%[p])" FLAGS_OUT                                       \
                     : [fout] "=r"(f)                                                              \
                     : [o] "r"(offset), [p] "r"(base), [fin] "r"(in)                               \
                     : "cc", "memory");                                                            \
        return (u32)f;                                                                             \
    }
HOST_BIT_MEM(bt, "bt")
HOST_BIT_MEM(bts, "bts")
HOST_BIT_MEM(btr, "btr")
HOST_BIT_MEM(btc, "btc")

#define HOST_SETCC(cc)                                                                             \
    [](u32 fin) -> bool {                                                                          \
        u64 in = fin;                                                                              \
        u8 r;                                                                                      \
        asm volatile(FLAGS_IN "set" cc " %[r]\n\tlea 128(%%rsp), %%rsp" : [r] "=r"(r) : [fin] "r"(in) \
                     : "cc");                                                                      \
        return r;                                                                                  \
    }

// ---------------------------------------------------------------------------

void put_flags(u32 f) { rt_set_eflags(f); }
u32 got_flags() { return rt_get_eflags() & kStatus; }

// The flags a helper must leave: the host's for the flags the instruction
// defines, the ones from before it for the others (the header's general rule).
u32 expected(u32 host, u32 before, u32 defined) { return (host & defined) | (before & kStatus & ~defined); }
u32 with_flag(u32 f, u32 flag, bool on) { return on ? f | flag : f & ~flag; }

template <class T>
u8 msb(T v) {
    return (u8)((v >> (bits_of<T> - 1)) & 1);
}

std::string describe_flags(u32 f) {
    std::string s;
    const std::pair<u32, const char*> names[] = {{kCF, "C"}, {kPF, "P"}, {kAF, "A"}, {kZF, "Z"}, {kSF, "S"}, {kOF, "O"}};
    for (auto& [bit, name] : names) s += (f & bit) ? name : "-";
    return s;
}

// Collects mismatches: the first few are reported in full, the rest counted.
// The message is only formatted for a mismatch.
#define EXPECT_CASE(m, ok, ...)                   \
    do {                                          \
        if (!(ok)) (m).report(__VA_ARGS__);       \
    } while (0)
class Mismatches {
public:
    explicit Mismatches(std::string what) : what_(std::move(what)) {}
    ~Mismatches() {
        if (count_ > kShown) ADD_FAILURE() << what_ << ": " << count_ << " mismatches in all";
    }
    __attribute__((format(printf, 2, 3))) void report(const char* fmt, ...) {
        if (++count_ > kShown) return;
        char text[512];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(text, sizeof text, fmt, ap);
        va_end(ap);
        ADD_FAILURE() << what_ << ": " << text;
    }
    // Result and flags against the expected ones.
    void compare(const char* name, u64 a, u64 b, u32 fin, u64 want, u32 want_f, u64 got, u32 got_f) {
        if (want == got && want_f == got_f) return;
        report("%s(%llx, %llx) flags in %s: want %llx %s, got %llx %s", name,
              (unsigned long long)a, (unsigned long long)b, describe_flags(fin).c_str(),
              (unsigned long long)want, describe_flags(want_f).c_str(), (unsigned long long)got,
              describe_flags(got_f).c_str());
    }

private:
    static constexpr int kShown = 8;
    std::string what_;
    int count_ = 0;
};

// Operands: the edges of the value range, and random values that land on an
// edge now and then.
template <class T>
const std::vector<T>& edges() {
    constexpr T top = (T)((T)1 << (bits_of<T> - 1));
    static const std::vector<T> v = {0, 1, 2, 0xF, 0x10, (T)(top - 1), top, (T)(top + 1), (T)(T)~(T)1,
                                     (T)~(T)0, (T)0x5A5A5A5Au, (T)0xA5A5A5A5u};
    return v;
}

class Random {  // splitmix64
public:
    explicit Random(u64 seed) : state_(seed) {}
    u64 next() {
        u64 z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    template <class T>
    T value() {
        u64 x = next();
        if ((x & 7) == 0) return edges<T>()[(x >> 3) % edges<T>().size()];
        return (T)(x >> 8);
    }
    // Incoming flags: random status flags with the given CF.
    u32 flags(u32 cf) { return ((u32)next() & kStatus & ~kCF) | (cf & 1) | kFixed; }
    u32 flags() { return flags((u32)next()); }

private:
    u64 state_;
};

// fn(a, b, flags in): exhaustive for bytes, edges and random values for the
// wider operands; CF both ways.
template <class T, class F>
void for_pairs(F&& fn) {
    Random rnd(0x1badb002);
    if constexpr (sizeof(T) == 1) {
        for (u32 a = 0; a < 256; a++)
            for (u32 b = 0; b < 256; b++)
                for (u32 cf = 0; cf < 2; cf++) fn((T)a, (T)b, rnd.flags(cf));
    } else {
        for (T a : edges<T>())
            for (T b : edges<T>())
                for (u32 cf = 0; cf < 2; cf++) fn(a, b, rnd.flags(cf));
        for (int i = 0; i < kRandomCases; i++) fn(rnd.value<T>(), rnd.value<T>(), rnd.flags());
    }
}
// fn(a, flags in).
template <class T, class F>
void for_values(F&& fn) {
    Random rnd(0x5eed);
    if constexpr (sizeof(T) == 1) {
        for (u32 a = 0; a < 256; a++)
            for (u32 cf = 0; cf < 2; cf++) fn((T)a, rnd.flags(cf));
    } else {
        for (T a : edges<T>())
            for (u32 cf = 0; cf < 2; cf++) fn(a, rnd.flags(cf));
        for (int i = 0; i < kRandomCases; i++) fn(rnd.value<T>(), rnd.flags());
    }
}
// fn(a, count, flags in): every count 0..255.
template <class T, class F>
void for_counts(F&& fn) {
    Random rnd(0xc0ffee);
    if constexpr (sizeof(T) == 1) {
        for (u32 a = 0; a < 256; a++)
            for (u32 c = 0; c < 256; c++)
                for (u32 cf = 0; cf < 2; cf++) fn((T)a, (u8)c, rnd.flags(cf));
    } else {
        for (T a : edges<T>())
            for (u32 c = 0; c < 256; c++)
                for (u32 cf = 0; cf < 2; cf++) fn(a, (u8)c, rnd.flags(cf));
        for (int i = 0; i < kRandomCases; i++) fn(rnd.value<T>(), (u8)rnd.next(), rnd.flags());
    }
}

// ---------------------------------------------------------------------------

class InsnOracle : public GuestTest {};

template <class T>
struct BinaryOp {
    const char* name;
    Host<T> (*host)(T, T, u32);
    T (*help)(T, T);
    u32 defined;
};

struct Condition {
    const char* name;
    bool (*host)(u32);
    bool (*help)();
};
const Condition kConditions[] = {
    {"o", HOST_SETCC("o"), cc_o},    {"no", HOST_SETCC("no"), cc_no}, {"b", HOST_SETCC("b"), cc_b},
    {"ae", HOST_SETCC("ae"), cc_ae}, {"e", HOST_SETCC("e"), cc_e},    {"ne", HOST_SETCC("ne"), cc_ne},
    {"be", HOST_SETCC("be"), cc_be}, {"a", HOST_SETCC("a"), cc_a},    {"s", HOST_SETCC("s"), cc_s},
    {"ns", HOST_SETCC("ns"), cc_ns}, {"p", HOST_SETCC("p"), cc_p},    {"np", HOST_SETCC("np"), cc_np},
    {"l", HOST_SETCC("l"), cc_l},    {"ge", HOST_SETCC("ge"), cc_ge}, {"le", HOST_SETCC("le"), cc_le},
    {"g", HOST_SETCC("g"), cc_g},
};

// Right after an instruction the conditions read the flags it left as the
// processor's own SETcc reads them (the helpers keep what the instruction
// worked on and derive the flags from it when a condition asks).
void check_conditions(Mismatches& m, const char* name, u64 a, u64 b, u32 fin, u32 host_f) {
    for (const Condition& c : kConditions)
        EXPECT_CASE(m, c.help() == c.host(host_f), "%s(%llx, %llx) flags in %s: cc_%s gives %d", name,
                    (unsigned long long)a, (unsigned long long)b, describe_flags(fin).c_str(), c.name, !c.help());
}

template <class T>
void check_binary(const BinaryOp<T>& op) {
    Mismatches m(op.name);
    for_pairs<T>([&](T a, T b, u32 fin) {
        Host<T> want = op.host(a, b, fin);
        put_flags(fin);
        T got = op.help(a, b);
        u32 f = expected(want.f, fin, op.defined);
        if (op.defined == (kStatus & ~kAF)) f &= ~kAF;  // AND, OR, XOR, TEST clear AF
        m.compare(op.name, a, b, fin, want.r, f, got, got_flags());
        check_conditions(m, op.name, a, b, fin, want.f);
    });
}

#define ARITH_OPS(N)                                                                               \
    BinaryOp<u##N>{"add" #N, host_add<u##N>, add##N, kStatus},                                     \
        BinaryOp<u##N>{"adc" #N, host_adc<u##N>, adc##N, kStatus},                                 \
        BinaryOp<u##N>{"sub" #N, host_sub<u##N>, sub##N, kStatus},                                 \
        BinaryOp<u##N>{"sbb" #N, host_sbb<u##N>, sbb##N, kStatus},                                 \
        BinaryOp<u##N>{"cmp" #N, host_cmp<u##N>, [](u##N a, u##N b) { cmp##N(a, b); return a; }, kStatus}, \
        BinaryOp<u##N>{"and" #N, host_and<u##N>, and##N, kStatus & ~kAF},                          \
        BinaryOp<u##N>{"or" #N, host_or<u##N>, or##N, kStatus & ~kAF},                             \
        BinaryOp<u##N>{"xor" #N, host_xor<u##N>, xor##N, kStatus & ~kAF},                          \
        BinaryOp<u##N>{"test" #N, host_test<u##N>, [](u##N a, u##N b) { test##N(a, b); return a; }, kStatus & ~kAF}

TEST_F(InsnOracle, AddSubtractCompareAndLogicMatchTheProcessor) {
    for (auto& op : {ARITH_OPS(8)}) check_binary(op);
    for (auto& op : {ARITH_OPS(16)}) check_binary(op);
    for (auto& op : {ARITH_OPS(32)}) check_binary(op);
}

template <class T>
struct UnaryOp {
    const char* name;
    Host<T> (*host)(T, u32);
    T (*help)(T);
};

#define UNARY_OPS(N)                                                                               \
    UnaryOp<u##N>{"inc" #N, host_inc<u##N>, inc##N}, UnaryOp<u##N>{"dec" #N, host_dec<u##N>, dec##N}, \
        UnaryOp<u##N>{"neg" #N, host_neg<u##N>, neg##N}, UnaryOp<u##N>{"not" #N, host_not<u##N>, not##N}

TEST_F(InsnOracle, IncrementDecrementNegateAndNotMatchTheProcessor) {
    auto run = [](auto op) {
        using T = decltype(op.help(0));
        Mismatches m(op.name);
        for_values<T>([&](T a, u32 fin) {
            Host<T> want = op.host(a, fin);
            put_flags(fin);
            T got = op.help(a);
            m.compare(op.name, a, 0, fin, want.r, want.f & kStatus, got, got_flags());
            check_conditions(m, op.name, a, 0, fin, want.f);
        });
    };
    for (auto& op : {UNARY_OPS(8)}) run(op);
    for (auto& op : {UNARY_OPS(16)}) run(op);
    for (auto& op : {UNARY_OPS(32)}) run(op);
}

// Shifts and rotates.  `rule` gives the flags the header's rules expect where
// the instruction leaves them undefined, from the count, the operand, the
// flags before and the host's result and flags.
enum class Shift { shl, shr, sar, rol, ror, rcl, rcr };

template <class T>
struct ShiftOp {
    const char* name;
    Shift kind;
    Host<T> (*host)(T, u8, u32);
    T (*help)(T, u32);
};

template <class T>
u32 shift_flags(Shift kind, T a, u32 c, u32 fin, T r, u32 host_f) {
    constexpr u32 W = bits_of<T>;
    if (c == 0) return fin & kStatus;  // no flag changes
    u32 defined = kStatus;
    bool rotate = kind == Shift::rol || kind == Shift::ror || kind == Shift::rcl || kind == Shift::rcr;
    if (rotate) defined = kCF | kOF;  // the others are not affected
    else defined &= ~kAF;
    if (c != 1) defined &= ~kOF;
    if ((kind == Shift::shl || kind == Shift::shr) && c >= W) defined &= ~kCF;
    u32 f = expected(host_f, fin, defined | (rotate ? kStatus & ~(kCF | kOF) : 0));
    // CF of SHL and SHR by the width or more: the bit moved out of a wider operand.
    if (kind == Shift::shl && c >= W) f = with_flag(f, kCF, c == W && (a & 1));
    if (kind == Shift::shr && c >= W) f = with_flag(f, kCF, c == W && msb(a));
    bool cf = f & kCF;
    if (c != 1) {
        switch (kind) {
            case Shift::shl:
            case Shift::rol:
            case Shift::rcl: f = with_flag(f, kOF, msb(r) ^ cf); break;
            case Shift::shr: f = with_flag(f, kOF, msb(a)); break;
            case Shift::sar: f = with_flag(f, kOF, false); break;
            case Shift::ror:
            case Shift::rcr: f = with_flag(f, kOF, msb(r) ^ ((r >> (W - 2)) & 1)); break;
        }
    }
    return f;
}

#define SHIFT_OPS(N)                                                                               \
    ShiftOp<u##N>{"shl" #N, Shift::shl, host_shl<u##N>, shl##N},                                   \
        ShiftOp<u##N>{"shr" #N, Shift::shr, host_shr<u##N>, shr##N},                               \
        ShiftOp<u##N>{"sar" #N, Shift::sar, host_sar<u##N>, sar##N},                               \
        ShiftOp<u##N>{"rol" #N, Shift::rol, host_rol<u##N>, rol##N},                               \
        ShiftOp<u##N>{"ror" #N, Shift::ror, host_ror<u##N>, ror##N},                               \
        ShiftOp<u##N>{"rcl" #N, Shift::rcl, host_rcl<u##N>, rcl##N},                               \
        ShiftOp<u##N>{"rcr" #N, Shift::rcr, host_rcr<u##N>, rcr##N}

TEST_F(InsnOracle, ShiftsAndRotatesMatchTheProcessorForEveryCount) {
    auto run = [](auto op) {
        using T = decltype(op.help(0, 0));
        Mismatches m(op.name);
        for_counts<T>([&](T a, u8 count, u32 fin) {
            Host<T> want = op.host(a, count, fin);
            put_flags(fin);
            T got = op.help(a, count);
            u32 f = shift_flags<T>(op.kind, a, count & 31u, fin, want.r, want.f);
            m.compare(op.name, a, count, fin, want.r, f, got, got_flags());
        });
    };
    for (auto& op : {SHIFT_OPS(8)}) run(op);
    for (auto& op : {SHIFT_OPS(16)}) run(op);
    for (auto& op : {SHIFT_OPS(32)}) run(op);
}

// SHLD and SHRD of words by more than 16 have no defined result: the header
// shifts the chain destination:source:destination.  Built here bit by bit.
template <class T>
Host<T> double_shift_rule(bool left, T dst, T src, u32 c, u32 fin) {
    u64 chain = ((u64)dst << 32) | ((u64)src << 16) | dst;  // 48 bits
    bool cf = false;
    for (u32 i = 0; i < c; i++) {
        if (left) {
            cf = (chain >> 47) & 1;
            chain = (chain << 1) & 0xFFFFFFFFFFFFull;
        } else {
            cf = chain & 1;
            chain >>= 1;
        }
    }
    T r = (T)(left ? chain >> 32 : chain);
    u32 f = fin & kStatus & ~(kCF | kZF | kSF | kPF | kOF);
    f = with_flag(f, kCF, cf);
    f = with_flag(f, kZF, r == 0);
    f = with_flag(f, kSF, msb(r));
    f = with_flag(f, kPF, rt_parity[(u8)r]);
    f = with_flag(f, kOF, msb(r) ^ msb(dst));
    return {r, f};
}

TEST_F(InsnOracle, DoubleShiftsMatchTheProcessorForEveryCount) {
    auto run = [](const char* name, bool left, auto host, auto help) {
        using T = decltype(help(0, 0, 0));
        constexpr u32 W = bits_of<T>;
        Mismatches m(name);
        auto one = [&](T dst, T src, u8 count, u32 fin) {
            u32 c = count & 31u;
            Host<T> want = host(dst, src, count, fin);
            if (c > W) {
                want = double_shift_rule<T>(left, dst, src, c, fin);
            } else if (c != 0) {
                want.f = expected(want.f, fin, c == 1 ? kStatus & ~kAF : kStatus & ~(kAF | kOF));
                if (c != 1) want.f = with_flag(want.f, kOF, msb(want.r) ^ msb(dst));
            }
            put_flags(fin);
            T got = help(dst, src, count);
            EXPECT_CASE(m, want.r == got && (want.f & kStatus) == got_flags(),
                    "%s(%x, %x, %u) flags in %s: want %x %s, got %x %s", name, dst, src, count,
                    describe_flags(fin).c_str(), want.r, describe_flags(want.f).c_str(), got,
                    describe_flags(got_flags()).c_str());
        };
        Random rnd(0xd0b1e);
        for (T dst : edges<T>())
            for (T src : edges<T>())
                for (u32 c = 0; c < 64; c++)
                    for (u32 cf = 0; cf < 2; cf++) one(dst, src, (u8)c, rnd.flags(cf));
        for (int i = 0; i < kRandomCases; i++) one(rnd.value<T>(), rnd.value<T>(), (u8)rnd.next(), rnd.flags());
    };
    run("shld16", true, host_shld<u16>, shld16);
    run("shld32", true, host_shld<u32>, shld32);
    run("shrd16", false, host_shrd<u16>, shrd16);
    run("shrd32", false, host_shrd<u32>, shrd32);
}

// One-operand MUL and IMUL (accumulator pair), and the two-operand IMUL.
TEST_F(InsnOracle, MultiplicationsMatchTheProcessor) {
    // Source and accumulator over the pair sets; EDX and the bits of EAX above
    // the accumulator random, so that a helper touching them shows.
    auto one = [](const char* name, auto host, auto help, auto tag) {
        using T = decltype(tag);
        Mismatches m(name);
        Random rnd(0x3a11);
        for_pairs<T>([&](T a, T src, u32 fin) {
            u32 eax = ((u32)rnd.next() & ~(u32)(T)~(T)0) | a, edx = (u32)rnd.next();
            Pair want = host(eax, edx, src, fin);
            R.EAX = eax;
            R.EDX = edx;
            put_flags(fin);
            help(src);
            u32 f = expected(want.f, fin, kCF | kOF);
            EXPECT_CASE(m, R.EAX == want.eax && R.EDX == want.edx && got_flags() == f,
                    "%s(%x) edx:eax %08x:%08x flags in %s: want %08x:%08x %s, got %08x:%08x %s", name, (u32)src,
                    edx, eax, describe_flags(fin).c_str(), want.edx, want.eax, describe_flags(f).c_str(), R.EDX,
                    R.EAX, describe_flags(got_flags()).c_str());
        });
    };
    one("mul8", host_mul<u8>, mul8, u8{});
    one("mul16", host_mul<u16>, mul16, u16{});
    one("mul32", host_mul<u32>, mul32, u32{});
    one("imul8", host_imul<u8>, imul8, u8{});
    one("imul16", host_imul<u16>, static_cast<void (*)(u16)>(imul16), u16{});
    one("imul32", host_imul<u32>, static_cast<void (*)(u32)>(imul32), u32{});

    auto two = [](const char* name, auto host, auto help) {
        using T = decltype(help(0, 0));
        Mismatches m(name);
        for_pairs<T>([&](T a, T b, u32 fin) {
            Host<T> want = host(a, b, fin);
            put_flags(fin);
            T got = help(a, b);
            m.compare(name, a, b, fin, want.r, expected(want.f, fin, kCF | kOF), got, got_flags());
        });
    };
    two("imul16 two-operand", host_imul2<u16>, static_cast<u16 (*)(u16, u16)>(imul16));
    two("imul32 two-operand", host_imul2<u32>, static_cast<u32 (*)(u32, u32)>(imul32));
}

// ---------------------------------------------------------------------------
// Divisions

struct DivideTrap {
    std::string message;
};
void throw_divide_trap(const char* message) { throw DivideTrap{message}; }

class InsnDivide : public InsnOracle {
protected:
    void SetUp() override {
        InsnOracle::SetUp();
        saved_hook_ = g_host_hooks.fatal;
        g_host_hooks.fatal = throw_divide_trap;
    }
    void TearDown() override {
        g_host_hooks.fatal = saved_hook_;
        InsnOracle::TearDown();
    }
    void (*saved_hook_)(const char*) = nullptr;
};

// Would the processor raise the divide error?  Decided in 128-bit arithmetic,
// where every quotient of these operands exists.
template <class T>
bool divide_faults(bool is_signed, u32 eax, u32 edx, T src) {
    constexpr int W = bits_of<T>;
    using S = std::make_signed_t<T>;
    __int128 n, d, lo, hi;
    if (W == 8) {
        n = is_signed ? (__int128)(i16)(u16)eax : (__int128)(u16)eax;
    } else {
        u64 wide = ((u64)(edx & (u32)(T)~(T)0) << W) | (eax & (u32)(T)~(T)0);
        n = is_signed ? (__int128)(W == 16 ? (i64)(i32)(u32)wide : (i64)wide) : (__int128)wide;
    }
    d = is_signed ? (__int128)(S)src : (__int128)src;
    if (d == 0) return true;
    lo = is_signed ? -((__int128)1 << (W - 1)) : 0;
    hi = is_signed ? ((__int128)1 << (W - 1)) - 1 : ((__int128)1 << W) - 1;
    __int128 q = n / d;  // truncates toward zero, as IDIV does
    return q < lo || q > hi;
}

// Runs one division case: the host instruction where it does not fault, and
// the helper, which must fault exactly where the processor would.
template <class T>
void divide_case(Mismatches& m, const char* name, bool is_signed, Pair (*host)(u32, u32, T, u32),
                 void (*help)(T), u32 eax, u32 edx, T src, u32 fin) {
    bool faults = divide_faults<T>(is_signed, eax, edx, src);
    R.EAX = eax;
    R.EDX = edx;
    put_flags(fin);
    bool trapped = false;
    std::string message;
    try {
        help(src);
    } catch (const DivideTrap& t) {
        trapped = true;
        message = t.message;
    }
    if (faults) {
        EXPECT_CASE(m, trapped && R.EAX == eax && R.EDX == edx && message.rfind("divide error", 0) == 0,
                "%s(%x) edx:eax %08x:%08x: want the divide error, got %s%08x:%08x", name, (u32)src, edx, eax,
                trapped ? "the error with " : "no error, ", R.EDX, R.EAX);
        return;
    }
    Pair want = host(eax, edx, src, fin);
    EXPECT_CASE(m, !trapped && R.EAX == want.eax && R.EDX == want.edx && got_flags() == (fin & kStatus),
            "%s(%x) edx:eax %08x:%08x: want %08x:%08x, got %s%08x:%08x flags %s", name, (u32)src, edx, eax,
            want.edx, want.eax, trapped ? "the divide error " : "", R.EDX, R.EAX,
            describe_flags(got_flags()).c_str());
}

TEST_F(InsnDivide, DivisionsMatchTheProcessorAndFaultExactlyWhereItWould) {
    Random rnd(0xd1f);
    // Bytes: every dividend against every divisor.  The host runs the cases
    // that do not fault; of the faulting ones the helper is run on those at
    // the edge (the quotient exactly one past the range, no remainder: one
    // step toward zero no longer faults) and on a sample of the others.
    for (bool is_signed : {false, true}) {
        const char* name = is_signed ? "idiv8" : "div8";
        Mismatches m(name);
        auto host = is_signed ? host_idiv<u8> : host_div<u8>;
        auto help = is_signed ? idiv8 : div8;
        for (u32 ax = 0; ax < 0x10000; ax++) {
            for (u32 s = 0; s < 256; s++) {
                u32 eax = ((u32)rnd.next() & 0xFFFF0000u) | ax;
                if (divide_faults<u8>(is_signed, eax, 0, (u8)s)) {
                    bool edge = false;
                    if (s != 0) {
                        int n = is_signed ? (i16)ax : (int)ax, d = is_signed ? (i8)s : (int)s;
                        int q = n / d;
                        edge = n % d == 0 && (is_signed ? q == 128 || q == -129 : q == 256);
                    }
                    if (!edge && rnd.next() % 1024) continue;
                }
                divide_case<u8>(m, name, is_signed, host, help, eax, (u32)rnd.next(), (u8)s, rnd.flags());
            }
        }
    }
    // Words and dwords: random and edge operands, and dividends built to put
    // the quotient on either side of each end of the range.
    auto wide = [&](auto tag, bool is_signed, const char* name, auto host, auto help) {
        using T = decltype(tag);
        constexpr int W = bits_of<T>;
        constexpr u64 mask = (u64)(T)~(T)0;
        Mismatches m(name);
        auto run = [&](u64 dividend, T src) {
            u32 eax = (u32)(W == 16 ? ((rnd.next() & 0xFFFF0000u) | (dividend & mask)) : dividend);
            u32 edx = (u32)(W == 16 ? ((rnd.next() & 0xFFFF0000u) | ((dividend >> 16) & mask)) : dividend >> 32);
            divide_case<T>(m, name, is_signed, host, help, eax, edx, src, rnd.flags());
        };
        for (T hi : edges<T>())
            for (T lo : edges<T>())
                for (T s : edges<T>()) run(((u64)hi << W) | lo, s);
        run(W == 16 ? 0x80000000u : 0x8000000000000000ull, (T)~(T)0);  // the most negative by -1
        for (int i = 0; i < kRandomCases; i++) {
            T s = rnd.value<T>();
            u64 dividend = ((u64)rnd.value<T>() << W) | rnd.value<T>();
            u32 eax = (u32)(W == 16 ? dividend & 0xFFFF : dividend);
            u32 edx = (u32)(W == 16 ? dividend >> 16 : dividend >> 32);
            // Half of these fault; a sample of those is enough here.
            if (!divide_faults<T>(is_signed, eax, edx, s) || rnd.next() % 16 == 0) run(dividend, s);
            if (i % 16) continue;
            // Quotients at and just past each end of the range, with the
            // smallest and the largest remainder.
            __int128 d = is_signed ? (__int128)(std::make_signed_t<T>)s : (__int128)s;
            if (d == 0) continue;
            __int128 ends[] = {is_signed ? -((__int128)1 << (W - 1)) : 0,
                               is_signed ? ((__int128)1 << (W - 1)) - 1 : ((__int128)1 << W) - 1};
            for (__int128 end : ends) {
                for (int step : {-1, 0, 1}) {
                    __int128 q = end + step;
                    __int128 n = q * d;
                    __int128 rem = (rnd.next() & 1) ? 0 : (d > 0 ? d - 1 : -d - 1);
                    bool negative = is_signed && (n < 0 || (n == 0 && (rnd.next() & 1)));
                    n += negative ? -rem : rem;  // the remainder takes the dividend's sign
                    run((u64)n, s);
                }
            }
        }
    };
    wide(u16{}, false, "div16", host_div<u16>, div16);
    wide(u16{}, true, "idiv16", host_idiv<u16>, idiv16);
    wide(u32{}, false, "div32", host_div<u32>, div32);
    wide(u32{}, true, "idiv32", host_idiv<u32>, idiv32);
}

TEST_F(InsnOracle, TheMostNegativeWordDividendByMinusOneIsTheDivideError) {
    R.EDX = 0x8000;
    R.EAX = 0;
    EXPECT_EXIT(idiv16(0xFFFF), testing::ExitedWithCode(3), "divide error \\(eax=00000000 edx=00008000\\)");
    R.EAX = 0x8000;
    EXPECT_EXIT(idiv8(0xFF), testing::ExitedWithCode(3), "divide error");
    EXPECT_EXIT(aam(0), testing::ExitedWithCode(3), "divide error");
}

// ---------------------------------------------------------------------------

TEST_F(InsnOracle, BitTestsMatchTheProcessor) {
    auto run = [](const char* name, auto host, auto help) {
        using T = decltype(help(0, 0));
        Mismatches m(name);
        for_pairs<T>([&](T a, T b, u32 fin) {
            Host<T> want = host(a, b, fin);
            put_flags(fin);
            T got = help(a, b);
            m.compare(name, a, b, fin, want.r, expected(want.f, fin, kCF | kZF), got, got_flags());
        });
    };
    run("bt16", host_bt<u16>, [](u16 a, u16 b) { bt16(a, b); return a; });
    run("bt32", host_bt<u32>, [](u32 a, u32 b) { bt32(a, b); return a; });
    run("bts16", host_bts<u16>, [](u16 a, u16 b) { return bts16(a, b); });
    run("bts32", host_bts<u32>, [](u32 a, u32 b) { return bts32(a, b); });
    run("btr16", host_btr<u16>, [](u16 a, u16 b) { return btr16(a, b); });
    run("btr32", host_btr<u32>, [](u32 a, u32 b) { return btr32(a, b); });
    run("btc16", host_btc<u16>, [](u16 a, u16 b) { return btc16(a, b); });
    run("btc32", host_btc<u32>, [](u32 a, u32 b) { return btc32(a, b); });
}

// The memory forms reach bits before and after the operand: a host buffer and
// the same bytes in guest memory, changed by the instruction and the helper.
TEST_F(InsnOracle, BitTestsOnMemoryMatchTheProcessor) {
    constexpr u32 kSpan = 0x40000;  // bytes on each side of the operand
    constexpr u32 kGuest = 0x200000 + kSpan;
    std::vector<u8> host(2 * kSpan + 8);
    Random rnd(0xb17);
    for (u8& b : host) b = (u8)rnd.next();
    guest_write_bytes(kGuest - kSpan, host.data(), host.size());
    u8* operand = host.data() + kSpan;

    auto run = [&](const char* name, auto hostop, auto help, auto offsets) {
        using T = typename decltype(offsets)::value_type;
        Mismatches m(name);
        for (T off : offsets) {
            u32 fin = rnd.flags();
            u32 want_f = expected(hostop(operand, off, fin), fin, kCF | kZF);
            put_flags(fin);
            help(kGuest, off);
            // The bytes the processor may touch, compared right away.
            i64 at = std::is_same_v<T, u16> ? 2 * (i64)((i16)off >> 4) : 4 * (i64)((i32)off >> 5);
            u8 got[4];
            guest_read_bytes(got, kGuest + (u32)at, 4);
            EXPECT_CASE(m, std::memcmp(got, operand + at, 4) == 0 && got_flags() == want_f,
                    "%s(%d) flags in %s: want %02x%02x%02x%02x %s, got %02x%02x%02x%02x %s", name, (int)(i32)(std::make_signed_t<T>)off,
                    describe_flags(fin).c_str(), operand[at + 3], operand[at + 2], operand[at + 1], operand[at],
                    describe_flags(want_f).c_str(), got[3], got[2], got[1], got[0],
                    describe_flags(got_flags()).c_str());
        }
        // Nothing else changed anywhere.
        std::vector<u8> guest(host.size());
        guest_read_bytes(guest.data(), kGuest - kSpan, guest.size());
        EXPECT_TRUE(guest == host) << name << " changed bytes it should not have";
    };
    std::vector<u32> off32;
    for (i32 o = -4096; o < 4096; o++) off32.push_back((u32)o);
    for (int i = 0; i < 20000; i++) off32.push_back((u32)(i32)((i64)(rnd.next() % (16 * kSpan - 64)) - 8 * (i64)kSpan + 32));
    std::vector<u16> off16;
    for (u32 o = 0; o < 0x10000; o++) off16.push_back((u16)o);

    run("bt_mem", host_bt_mem<u32>, bt_mem, off32);
    run("bts_mem", host_bts_mem<u32>, bts_mem, off32);
    run("btr_mem", host_btr_mem<u32>, btr_mem, off32);
    run("btc_mem", host_btc_mem<u32>, btc_mem, off32);
    run("bt_mem16", host_bt_mem<u16>, bt_mem16, off16);
    run("bts_mem16", host_bts_mem<u16>, bts_mem16, off16);
    run("btr_mem16", host_btr_mem<u16>, btr_mem16, off16);
    run("btc_mem16", host_btc_mem<u16>, btc_mem16, off16);
}

// The operand a memory bit offset reaches, in the 32-bit address space (guest
// memory repeats every 64 MB, so the comparison above cannot tell addresses
// apart that differ in their top bits; the VGA window rule can).
TEST_F(InsnOracle, MemoryBitOffsetsAreSignedAcrossTheAddressSpace) {
    struct Case {
        u32 addr, offset, dword_at;
    };
    const Case dwords[] = {{0x1000, 0, 0x1000},          {0x1000, 31, 0x1000},       {0x1000, 32, 0x1004},
                           {0x1000, (u32)-1, 0xFFC},     {0x1000, (u32)-32, 0xFFC},  {0x1000, (u32)-33, 0xFF8},
                           {0x10, 0x80000000u, 0xF0000010u}, {0, 0x7FFFFFFF, 0x0FFFFFFC}, {0xC0010, (u32)-0x100, 0xBFFF0}};
    for (const Case& c : dwords)
        EXPECT_EQ(bit_mem_addr32(c.addr, c.offset), c.dword_at) << std::hex << c.addr << " + bit " << c.offset;
    const Case words[] = {{0x1000, 0, 0x1000},          {0x1000, 16, 0x1002},   {0x1000, 0xFFFF, 0xFFE},
                          {0x1000, 0x8000, 0x1000 - 4096}, {0x1000, 0x7FFF, 0x1FFE}, {0x100, 0x8000, 0xFFFFF100u}};
    for (const Case& c : words)
        EXPECT_EQ(bit_mem_addr16(c.addr, (u16)c.offset), c.dword_at) << std::hex << c.addr << " + bit " << c.offset;
}

// BSF and BSR: the processor for a source other than 0; with 0 the header's
// rule (destination kept, ZF set), the other flags unchanged throughout.
TEST_F(InsnOracle, BitScansMatchTheProcessor) {
    auto run = [](const char* name, auto host, auto help) {
        using T = decltype(help(0, 0));
        Mismatches m(name);
        for_pairs<T>([&](T dst, T src, u32 fin) {
            Host<T> want = host(dst, src, fin);
            if (src == 0) want = {dst, with_flag(fin, kZF, true)};
            put_flags(fin);
            T got = help(dst, src);
            m.compare(name, dst, src, fin, want.r, expected(want.f, fin, kZF), got, got_flags());
        });
        // Every single-bit source.
        for (u32 bit = 0; bit < bits_of<T>; bit++) {
            Host<T> want = host(0, (T)((T)1 << bit), kFixed);
            put_flags(kFixed);
            m.compare(name, 0, (T)1 << bit, kFixed, want.r, want.f & kZF, help(0, (T)((T)1 << bit)), got_flags());
        }
    };
    run("bsf16", host_bsf<u16>, bsf16);
    run("bsf32", host_bsf<u32>, bsf32);
    run("bsr16", host_bsr<u16>, bsr16);
    run("bsr32", host_bsr<u32>, bsr32);
}

TEST_F(InsnOracle, ByteSwapAndSignExtensionsMatchTheProcessor) {
    Mismatches m("bswap32, cbw, cwd, cwde, cdq");
    struct Extend {
        const char* name;
        Pair (*host)(u32, u32);
        void (*help)();
    };
    const Extend extends[] = {{"cbw", host_cbw, cbw}, {"cwd", host_cwd, cwd}, {"cwde", host_cwde, cwde}, {"cdq", host_cdq, cdq}};
    Random rnd(0xe47);
    for_values<u32>([&](u32 a, u32 fin) {
        m.compare("bswap32", a, 0, fin, host_bswap<u32>(a, fin).r, 0, bswap32(a), 0);
        for (const Extend& e : extends) {
            u32 edx = (u32)rnd.next();
            Pair want = e.host(a, edx);
            R.EAX = a;
            R.EDX = edx;
            put_flags(fin);
            e.help();
            EXPECT_CASE(m, R.EAX == want.eax && R.EDX == want.edx && got_flags() == (fin & kStatus),
                    "%s edx:eax %08x:%08x: want %08x:%08x, got %08x:%08x", e.name, edx, a, want.edx, want.eax,
                    R.EDX, R.EAX);
        }
    });
}

TEST_F(InsnOracle, ExchangeAddAndCompareExchangeMatchTheProcessor) {
    auto run_xadd = [](const char* name, auto tag, auto help) {
        using T = decltype(tag);
        Mismatches m(name);
        for_pairs<T>([&](T src, T dst, u32 fin) {
            T want_src = src;
            Host<T> want = host_xadd<T>(want_src, dst, fin);
            put_flags(fin);
            T got_src = src;
            T got = help(got_src, dst);
            EXPECT_CASE(m, got == want.r && got_src == want_src && got_flags() == (want.f & kStatus),
                    "%s(src %x, dst %x): want dst %x src %x %s, got dst %x src %x %s", name, src, dst, want.r,
                    want_src, describe_flags(want.f).c_str(), got, got_src, describe_flags(got_flags()).c_str());
        });
    };
    run_xadd("xadd8", u8{}, xadd8);
    run_xadd("xadd16", u16{}, xadd16);
    run_xadd("xadd32", u32{}, xadd32);

    // CMPXCHG: accumulator against the destination, equal in a good share of
    // the cases; the bits of EAX above the accumulator must stay.
    auto run_cmpxchg = [](const char* name, auto tag, auto help) {
        using T = decltype(tag);
        Mismatches m(name);
        Random rnd(0xc3c3);
        for_pairs<T>([&](T acc, T dst, u32 fin) {
            T src = rnd.value<T>();
            if ((rnd.next() & 3) == 0) dst = acc;
            T want_acc = acc;
            Host<T> want = host_cmpxchg<T>(want_acc, dst, src, fin);
            u32 upper = (u32)rnd.next() & ~(u32)(T)~(T)0;
            R.EAX = upper | acc;
            put_flags(fin);
            T got = help(dst, src);
            EXPECT_CASE(m, got == want.r && R.EAX == (upper | want_acc) && got_flags() == (want.f & kStatus),
                    "%s(acc %x, dst %x, src %x): want dst %x acc %x %s, got dst %x eax %x %s", name, acc, dst, src,
                    want.r, want_acc, describe_flags(want.f).c_str(), got, R.EAX,
                    describe_flags(got_flags()).c_str());
        });
    };
    run_cmpxchg("cmpxchg8", u8{}, cmpxchg8);
    run_cmpxchg("cmpxchg16", u16{}, cmpxchg16);
    run_cmpxchg("cmpxchg32", u32{}, cmpxchg32);
}

// Every combination of the five flags the conditions read, against SETcc.
TEST_F(InsnOracle, ConditionsMatchSetcc) {
    const u32 bits[] = {kCF, kZF, kSF, kOF, kPF};
    for (u32 combo = 0; combo < 32; combo++) {
        u32 fin = kFixed;
        for (int i = 0; i < 5; i++)
            if (combo & (1u << i)) fin |= bits[i];
        put_flags(fin);
        for (const Condition& c : kConditions)
            EXPECT_EQ(c.help(), c.host(fin)) << "cc_" << c.name << " with flags " << describe_flags(fin);
    }
}

// ---------------------------------------------------------------------------
// The decimal adjustments, transcribed from the processor manual's
// description (the 386 and later).  Flags the manual leaves undefined keep
// their values (the header's rule).

struct Decimal {
    u16 ax;
    u8 cf, af, zf, sf, pf, of;
};
Decimal from_state() { return {lo16(R.EAX), R.CF, R.AF, R.ZF, R.SF, R.PF, R.OF}; }
void szp(Decimal& s) {
    u8 al = (u8)s.ax;
    s.zf = al == 0;
    s.sf = al >> 7;
    s.pf = !(__builtin_popcount(al) & 1);
}
Decimal manual_daa(Decimal s) {
    u8 al = (u8)s.ax, old_al = al, old_cf = s.cf;
    s.cf = 0;
    if ((al & 0x0F) > 9 || s.af) {
        unsigned sum = al + 6u;
        al = (u8)sum;
        s.cf = old_cf || sum > 0xFF;
        s.af = 1;
    } else {
        s.af = 0;
    }
    if (old_al > 0x99 || old_cf) {
        al = (u8)(al + 0x60);
        s.cf = 1;
    } else {
        s.cf = 0;
    }
    s.ax = (u16)((s.ax & 0xFF00) | al);
    szp(s);
    return s;
}
Decimal manual_das(Decimal s) {
    u8 al = (u8)s.ax, old_al = al, old_cf = s.cf;
    s.cf = 0;
    if ((al & 0x0F) > 9 || s.af) {
        s.cf = old_cf || al < 6;  // the borrow of AL - 6
        al = (u8)(al - 6);
        s.af = 1;
    } else {
        s.af = 0;
    }
    if (old_al > 0x99 || old_cf) {
        al = (u8)(al - 0x60);
        s.cf = 1;
    }
    s.ax = (u16)((s.ax & 0xFF00) | al);
    szp(s);
    return s;
}
Decimal manual_aaa(Decimal s) {
    if ((s.ax & 0x0F) > 9 || s.af) {
        s.ax = (u16)(s.ax + 0x106);
        s.af = s.cf = 1;
    } else {
        s.af = s.cf = 0;
    }
    s.ax &= 0xFF0F;
    return s;
}
Decimal manual_aas(Decimal s) {
    if ((s.ax & 0x0F) > 9 || s.af) {
        s.ax = (u16)(s.ax - 6);
        s.ax = (u16)(s.ax - 0x100);
        s.af = s.cf = 1;
    } else {
        s.af = s.cf = 0;
    }
    s.ax &= 0xFF0F;
    return s;
}
Decimal manual_aam(Decimal s, u8 base) {
    u8 al = (u8)s.ax;
    s.ax = (u16)(((al / base) << 8) | (al % base));
    szp(s);
    return s;
}
Decimal manual_aad(Decimal s, u8 base) {
    u8 al = (u8)s.ax, ah = (u8)(s.ax >> 8);
    s.ax = (u8)(al + ah * base);
    szp(s);
    return s;
}

TEST_F(InsnOracle, DecimalAdjustmentsFollowTheManual) {
    Mismatches m("decimal adjustments");
    Random rnd(0xbcd);
    auto check = [&](const char* name, u32 base, const Decimal& before, Decimal want) {
        Decimal got = from_state();
        EXPECT_CASE(m, std::memcmp(&got, &want, sizeof got) == 0,
                "%s(%u) from ax %04x c%u a%u: want ax %04x c%u a%u z%u s%u p%u o%u, got ax %04x c%u a%u z%u s%u p%u o%u",
                name, base, before.ax, before.cf, before.af, want.ax, want.cf, want.af, want.zf, want.sf, want.pf, want.of, got.ax, got.cf, got.af,
                got.zf, got.sf, got.pf, got.of);
    };
    // Every AX with AF and CF both ways (the other flags random).
    for (u32 ax = 0; ax < 0x10000; ax++) {
        for (u32 flags = 0; flags < 4; flags++) {
            u32 fin = (rnd.flags(flags & 1) & ~kAF) | ((flags & 2) ? kAF : 0);
            auto start = [&] {
                R.EAX = ((u32)rnd.next() & 0xFFFF0000u) | ax;
                put_flags(fin);
                return from_state();
            };
            const std::pair<const char*, void (*)()> helpers[] = {{"daa", daa}, {"das", das}, {"aaa", aaa}, {"aas", aas}};
            Decimal (*const manual[])(Decimal) = {manual_daa, manual_das, manual_aaa, manual_aas};
            for (int i = 0; i < 4; i++) {
                Decimal s = start();
                u32 upper = R.EAX & 0xFFFF0000u;
                helpers[i].second();
                check(helpers[i].first, 0, s, manual[i](s));
                EXPECT_CASE(m, (R.EAX & 0xFFFF0000u) == upper, "%s changed the upper half of EAX", helpers[i].first);
            }
        }
        // AAM and AAD with every base (AAM's 0 is the divide error, tested
        // apart).
        for (u32 base = 0; base < 256; base++) {
            R.EAX = ((u32)rnd.next() & 0xFFFF0000u) | ax;
            put_flags(rnd.flags());
            Decimal s = from_state();
            aad((u8)base);
            check("aad", base, s, manual_aad(s, (u8)base));
            if (base == 0 || (ax >> 8) != 0xA5) continue;  // AAM reads AL only
            R.EAX = ((u32)rnd.next() & 0xFFFF0000u) | ax;
            s = from_state();
            aam((u8)base);
            check("aam", base, s, manual_aam(s, (u8)base));
        }
    }
}

}  // namespace
