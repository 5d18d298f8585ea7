// The LE executable image loader: places the objects of a DOS-extender
// program into guest memory and applies its internal fixups.  Only what the
// two known executables use is supported.  Every table offset, count, page
// number and fixup record is checked against the file, and every write
// against guest memory, so a damaged file is refused with its failure code.
#include <cstring>

#include "runtime/loader.h"

namespace {

// Loads an LE executable in two passes over the file. le_load finds the header by its signature,
// copies each object's pages into guest memory, and then has apply_fixups patch the addresses and
// selectors page by page. Both passes share the object table, whose load addresses already include
// the bias. A refusal can come after part of guest memory was written, and `top` is set only on
// success. le_failure_reason turns a failure code into words by looking at the file again.
constexpr u32 LOAD_BIAS = 0x3F0000;  // an object based at 10000h loads at 400000h
constexpr int MAX_OBJECTS = 16;

struct Object {
    u64 load;    // guest address
    u32 flags;
    u32 first;   // first object page table entry, counted from 1
    u32 pages;
};

// The readers b, w and d check nothing, so has must be asked first. It subtracts rather than adds,
// so a huge offset cannot wrap round: with size 100, offset 98 and n 3, the test 3 <= 2 fails.
struct Reader {
    const u8* data;
    u64 size;
    bool has(u64 off, u64 n) const { return off <= size && n <= size - off; }
    u8 b(u64 off) const { return data[off]; }
    u16 w(u64 off) const { return (u16)(data[off] | data[off + 1] << 8); }
    u32 d(u64 off) const { return (u32)w(off) | (u32)w(off + 2) << 16; }
};

bool guest_fits(u64 addr, u64 n) { return addr <= GUEST_MEM_SIZE && n <= GUEST_MEM_SIZE - addr; }

// Walks the fixup records of one page, [pos, end) of the file.
int apply_fixups(const Reader& f, u64 pos, u64 end, i64 page_addr, const Object* objs, u32 nobj) {
    while (pos < end) {
        auto avail = [&](u64 n) { return n <= end - pos; };
        if (!avail(2)) return LE_BAD_FIXUP;
        u8 src = f.b(pos), tflags = f.b(pos + 1);
        pos += 2;
        if ((tflags & 0x03) != 0) return LE_BAD_TARGET;
        // A list record has a count here and its source offsets after the target; a single record
        // has its one offset here.
        bool list = src & 0x20;
        u32 kind = src & 0x0F;
        i16 single = 0;
        u32 count = 1;
        if (list) {
            if (!avail(1)) return LE_BAD_FIXUP;
            count = f.b(pos);
            pos += 1;
        } else {
            if (!avail(2)) return LE_BAD_FIXUP;
            // Signed, because a fixup may begin on the page before: offset -2 on a page at 401000h
            // patches from 400FFEh.
            single = (i16)f.w(pos);
            pos += 2;
        }
        u32 obj;
        if (tflags & 0x40) {
            if (!avail(2)) return LE_BAD_FIXUP;
            obj = f.w(pos);
            pos += 2;
        } else {
            if (!avail(1)) return LE_BAD_FIXUP;
            obj = f.b(pos);
            pos += 1;
        }
        u32 value;
        int width;
        if (kind == 2) {
            if (obj < 1 || obj > nobj) return LE_BAD_FIXUP;
            // Kind 2 is a 16-bit selector, so its record carries no target offset; flag 4 marks an
            // executable object.
            value = (objs[obj - 1].flags & 0x0004) ? SEL_CODE : SEL_DATA;
            width = 2;
        } else {
            u32 target;
            if (tflags & 0x10) {
                if (!avail(4)) return LE_BAD_FIXUP;
                target = f.d(pos);
                pos += 4;
            } else {
                if (!avail(2)) return LE_BAD_FIXUP;
                target = f.w(pos);
                pos += 2;
            }
            if ((kind != 5 && kind != 7) || obj < 1 || obj > nobj) return LE_BAD_FIXUP;
            // An object based at 10000h loads at 400000h, so target 1234h gives 401234h. Kind 5
            // stores just the low 16 bits, kind 7 all 32.
            value = (u32)objs[obj - 1].load + target;
            width = kind == 5 ? 2 : 4;
        }
        if (list && !avail(2 * (u64)count)) return LE_BAD_FIXUP;
        for (u32 i = 0; i < count; i++) {
            i16 off = single;
            if (list) {
                off = (i16)f.w(pos);
                pos += 2;
            }
            i64 at = page_addr + off;
            if (at < 0 || !guest_fits((u64)at, (u64)width)) return LE_BAD_FIXUP;
            u8* p = M + at;
            p[0] = (u8)value;
            p[1] = (u8)(value >> 8);
            if (width == 4) {
                p[2] = (u8)(value >> 16);
                p[3] = (u8)(value >> 24);
            }
        }
    }
    return 0;
}

}  // namespace

int le_load(const u8* file, size_t size, u32* top) {
    Reader f{file, size};
    // The size test comes first: it makes the two bytes readable and keeps size - 5 below from
    // wrapping.
    if (size < LE_MIN_FILE || file[0] != 'M' || file[1] != 'Z') return LE_BAD_HEADER;

    u64 limit = size - 5 < 0xFFFF ? size - 5 : 0xFFFF;
    u64 h = 0;
    bool found = false;
    for (u64 i = 0; i <= limit; i++) {
        if (file[i] == 'L' && file[i + 1] == 'E' && file[i + 2] == 0 && file[i + 3] == 0) {
            h = i;
            found = true;
            break;
        }
    }
    // 84h bytes reach just past the last header field read below, the dword at 80h.
    if (!found || h == 0 || !f.has(h, 0x84)) return LE_BAD_HEADER;

    u32 npages = f.d(h + 0x14);
    u32 page_size = f.d(h + 0x28);
    u32 last_size = f.d(h + 0x2C);
    u64 objtab = h + f.d(h + 0x40);
    u32 nobj = f.d(h + 0x44);
    u64 pagetab = h + f.d(h + 0x48);
    u64 fixpages = h + f.d(h + 0x68);
    u64 fixrecs = h + f.d(h + 0x6C);
    // Counted from the start of the file, unlike the tables above, which are counted from h.
    u64 data = f.d(h + 0x80);
    if (nobj > MAX_OBJECTS) return LE_BAD_HEADER;
    if (!f.has(objtab, 24 * (u64)nobj)) return LE_BAD_HEADER;

    Object objs[MAX_OBJECTS] = {};
    u64 highest = 0;
    for (u32 k = 0; k < nobj; k++) {
        u64 e = objtab + 24 * (u64)k;
        u64 vsize = f.d(e);
        Object& o = objs[k];
        o.load = (u64)f.d(e + 4) + LOAD_BIAS;
        o.flags = f.d(e + 8);
        o.first = f.d(e + 0x0C);
        o.pages = f.d(e + 0x10);
        if (!guest_fits(o.load, vsize)) return LE_BAD_HEADER;
        if (o.load + vsize > highest) highest = o.load + vsize;

        for (u32 j = 0; j < o.pages; j++) {
            u64 index = (u64)o.first + j;  // counted from 1
            // This test also bounds the loop when the page count is absurd, as index soon points
            // past the file.
            if (index == 0 || !f.has(pagetab + 4 * (index - 1), 4)) return LE_BAD_HEADER;
            u64 ent = pagetab + 4 * (index - 1);
            // The page number is stored high byte first: bytes 00 01 02 give 258.
            u32 n = (u32)f.b(ent) << 16 | (u32)f.b(ent + 1) << 8 | f.b(ent + 2);
            u64 len = index == npages ? last_size : page_size;
            // A page numbered 0 has no bytes in the file; its memory is left as it is, not
            // cleared.
            if (n == 0) continue;
            u64 off = data + (u64)(n - 1) * page_size;
            if (!f.has(off, len)) return LE_BAD_PAGE;
            u64 dest = o.load + (u64)j * page_size;
            if (!guest_fits(dest, len)) return LE_BAD_PAGE;
            memcpy(M + dest, file + off, (size_t)len);
        }
    }

    // Runs after all pages were copied, since a fixup can reach into a neighbouring page, and a
    // later copy of that page would undo it.
    for (u64 p = 1; p <= npages; p++) {
        // The records of page p end where those of p + 1 begin, so the table has one entry more
        // than there are pages and two entries, 8 bytes, are needed.
        if (!f.has(fixpages + 4 * (p - 1), 8)) return LE_BAD_HEADER;
        u64 start = fixrecs + f.d(fixpages + 4 * (p - 1));
        u64 end = fixrecs + f.d(fixpages + 4 * p);
        if (start > end || !f.has(start, end - start)) return LE_BAD_HEADER;

        i64 page_addr = 0;
        for (u32 k = 0; k < nobj; k++) {
            const Object& o = objs[k];
            // With first 5, load 400000h and pages of 4096 bytes, page 7 lies at 402000h.
            if (o.first <= p && p < (u64)o.first + o.pages) page_addr = (i64)((p - o.first) * page_size + o.load);
        }
        if (int e = apply_fixups(f, start, end, page_addr, objs, nobj)) return e;
    }

    *top = (u32)highest;
    return 0;
}

const char* le_failure_reason(const u8* file, size_t size, int code) {
    if (size == 0) return "the file is empty";
    if (file[0] != 'M' || (size > 1 && file[1] != 'Z')) return "it is not an LE executable";
    // A file of the single byte "M" passes the test above and counts as cut short. Returning here
    // also keeps size - 5 below from wrapping.
    if (size < LE_MIN_FILE) return "the file is cut short";
    if (code == LE_BAD_HEADER) {
        // The same search for the LE header as the loader's.
        u64 limit = size - 5 < 0xFFFF ? size - 5 : 0xFFFF;
        for (u64 i = 1; i <= limit; i++)
            if (file[i] == 'L' && file[i + 1] == 'E' && file[i + 2] == 0 && file[i + 3] == 0)
                return i + 0x84 > size ? "the file is cut short" : "its LE header or tables are damaged or cut short";
        return "it is not an LE executable";
    }
    if (code == LE_BAD_PAGE) return "a page of its image lies past the end of the file or outside memory";
    if (code == LE_BAD_TARGET) return "it refers to other modules";
    if (code == LE_BAD_FIXUP) return "a fixup of its image is damaged";
    return "it cannot be loaded";
}
