// Writes small LE executables for the loader's tests and fuzz target: an MZ
// stub, the "LE\0\0" header, object table, object page table, fixup page
// table, fixup records and the data pages.
//
//   LeWriter w;
//   int code = w.add_object(0x10000, LeWriter::EXEC, 0x2000, {page0, page1});
//   w.fixups_of(1) += LeWriter::off32(0x10, 2, 0x44);
//   std::vector<u8> file = w.build();
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

class LeWriter {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr uint32_t EXEC = 0x0005;  // readable, executable
    static constexpr uint32_t DATA = 0x0003;  // readable, writable

    struct Object {
        uint32_t vsize, base, flags, first, count;
    };

    uint32_t header_at = 0x80;  // where the LE header starts
    uint32_t page_size = 0x1000;
    std::vector<Object> objects;
    std::vector<uint32_t> page_numbers;  // object page table, one per module page (0 = not in the file)
    std::vector<Bytes> data_pages;       // file page n is data_pages[n - 1]
    std::vector<Bytes> fixups;           // fixup records per module page (index 0 = page 1)
    // The start registers the header names: EIP and ESP as offsets in their
    // objects (counted from 1; 0 = not given).
    uint32_t eip_object = 0, eip = 0, esp_object = 0, esp = 0;

    // Adds an object whose pages follow the ones already added.  An empty
    // page content stands for a page that is not in the file (page number 0).
    // Returns the object's number (counted from 1).
    int add_object(uint32_t base, uint32_t flags, uint32_t vsize, const std::vector<Bytes>& pages) {
        Object o{vsize, base, flags, (uint32_t)page_numbers.size() + 1, (uint32_t)pages.size()};
        for (const Bytes& p : pages) {
            if (p.empty()) {
                page_numbers.push_back(0);
            } else {
                data_pages.push_back(p);
                page_numbers.push_back((uint32_t)data_pages.size());
            }
        }
        objects.push_back(o);
        return (int)objects.size();
    }

    // The records of module page p (counted from 1).
    Bytes& fixups_of(uint32_t p) {
        if (fixups.size() < p) fixups.resize(p);
        return fixups[p - 1];
    }

    // What the object k (counted from 1) should look like in guest memory
    // before fixups: its pages at their places, zeros elsewhere.
    Bytes object_image(int k) const {
        const Object& o = objects[k - 1];
        Bytes img(o.vsize, 0);
        for (uint32_t j = 0; j < o.count; j++) {
            uint32_t n = page_numbers[o.first - 1 + j];
            if (!n) continue;
            const Bytes& p = data_pages[n - 1];
            for (size_t i = 0; i < p.size() && (size_t)j * page_size + i < img.size(); i++)
                img[(size_t)j * page_size + i] = p[i];
        }
        return img;
    }

    // Fixup records.  Source offsets are signed 16-bit; objects count from 1.
    static Bytes off32(int16_t src, uint8_t obj, uint32_t target) {
        return cat({0x07, 0x10}, le16((uint16_t)src), {obj}, le32(target));
    }
    static Bytes off16(int16_t src, uint8_t obj, uint16_t target) {
        return cat({0x05, 0x00}, le16((uint16_t)src), {obj}, le16(target));
    }
    static Bytes sel16(int16_t src, uint8_t obj) { return cat({0x02, 0x00}, le16((uint16_t)src), {obj}, {}); }
    static Bytes off32_list(uint8_t obj, uint32_t target, std::initializer_list<int16_t> srcs) {
        Bytes r = {0x27, 0x10, (uint8_t)srcs.size(), obj};
        append(r, le32(target));
        for (int16_t s : srcs) append(r, le16((uint16_t)s));
        return r;
    }
    // An internal 32-bit offset fixup with a 16-bit object number.
    static Bytes off32_wide_obj(int16_t src, uint16_t obj, uint32_t target) {
        return cat({0x07, 0x50}, le16((uint16_t)src), le16(obj), le32(target));
    }

    Bytes build() const {
        const uint32_t hdr_size = 0xC4;
        uint32_t npages = (uint32_t)page_numbers.size();
        uint32_t objtab = hdr_size;
        uint32_t pagetab = objtab + 24 * (uint32_t)objects.size();
        uint32_t fixpage = pagetab + 4 * npages;
        uint32_t fixrec = fixpage + 4 * (npages + 1);
        Bytes recs;
        Bytes fpt;
        for (uint32_t p = 0; p < npages; p++) {
            append(fpt, le32((uint32_t)recs.size()));
            if (p < fixups.size()) append(recs, fixups[p]);
        }
        append(fpt, le32((uint32_t)recs.size()));
        uint32_t data_off = header_at + fixrec + (uint32_t)recs.size();
        uint32_t last = data_pages.empty() ? 0 : (uint32_t)data_pages.back().size();

        Bytes f(header_at, 0);
        f[0] = 'M';
        f[1] = 'Z';
        if (header_at >= 0x40) put32(f, 0x3C, header_at);
        Bytes h(hdr_size, 0);
        h[0] = 'L';
        h[1] = 'E';
        put32(h, 0x14, npages);
        put32(h, 0x18, eip_object);
        put32(h, 0x1C, eip);
        put32(h, 0x20, esp_object);
        put32(h, 0x24, esp);
        put32(h, 0x28, page_size);
        put32(h, 0x2C, last);
        put32(h, 0x40, objtab);
        put32(h, 0x44, (uint32_t)objects.size());
        put32(h, 0x48, pagetab);
        put32(h, 0x68, fixpage);
        put32(h, 0x6C, fixrec);
        put32(h, 0x80, data_off);
        append(f, h);
        for (const Object& o : objects) {
            for (uint32_t v : {o.vsize, o.base, o.flags, o.first, o.count, 0u}) append(f, le32(v));
        }
        for (uint32_t n : page_numbers) append(f, {(uint8_t)(n >> 16), (uint8_t)(n >> 8), (uint8_t)n, 0});
        append(f, fpt);
        append(f, recs);
        for (size_t i = 0; i < data_pages.size(); i++) {
            Bytes p = data_pages[i];
            if (i + 1 < data_pages.size()) p.resize(page_size, 0);
            append(f, p);
        }
        return f;
    }

    static Bytes le16(uint16_t v) { return {(uint8_t)v, (uint8_t)(v >> 8)}; }
    static Bytes le32(uint32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; }
    static void put32(Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
    }
    // Resized and copied into: GCC 12 at -O3 takes the growth within
    // insert() for a write past the end and warns.
    static void append(Bytes& a, const Bytes& b) {
        const size_t at = a.size();
        a.resize(at + b.size());
        std::copy(b.begin(), b.end(), a.begin() + (std::ptrdiff_t)at);
    }

private:
    static Bytes cat(Bytes a, const Bytes& b, const Bytes& c, const Bytes& d) {
        append(a, b);
        append(a, c);
        append(a, d);
        return a;
    }
};

// Fills a page with a recognisable pattern.
inline std::vector<uint8_t> le_pattern_page(size_t size, uint8_t seed) {
    std::vector<uint8_t> p(size);
    for (size_t i = 0; i < size; i++) p[i] = (uint8_t)(seed + i * 7 + (i >> 8));
    return p;
}
