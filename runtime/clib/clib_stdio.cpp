// Streams (fopen, fread, fwrite, fseek, ftell, fgetc, fflush, fclose) and the
// handle-level file functions (open, read, tell, lseek, close, stat), all on
// DOS int 21h.
//
// A stream's FILE record lives in the program's heap; its buffered count at
// +4 stays 0, so inline guest readers always call fgetc.  Bytes read ahead
// from DOS are kept with the stream in the library state.  Text streams (a
// mode without "b") read CR LF as LF and stop at 1Ah, and write LF as CR LF.
#include <algorithm>
#include <cstring>

#include "runtime/clib/clib.h"

namespace {

constexpr u32 kRecordSize = 32;
constexpr u32 kReadAhead = 512;
constexpr u32 kChunk = 0x1000000;  // largest single DOS read or write

ClibStream* find_stream(ClibState& st, u32 record) {
    auto it = st.streams.find(record);
    return it == st.streams.end() ? nullptr : &it->second;
}

u32 unread(const ClibStream& s) { return (u32)s.rbuf.size() - s.rpos; }

// DOS 42h: moves the handle's position; the new position or -1.
i64 dos_seek(u16 handle, i32 offset, u8 origin) {
    R.EBX = handle;
    set_lo8(R.EAX, origin);
    R.ECX = (u32)offset >> 16;
    R.EDX = (u32)offset & 0xFFFF;
    if (!clib_dos(0x42)) return -1;
    return (i64)(((R.EDX & 0xFFFF) << 16) | (R.EAX & 0xFFFF));
}

bool dos_close(u16 handle) {
    R.EBX = handle;
    return clib_dos(0x3E);
}

// Reads the next piece of the file into the stream's read-ahead.
bool refill(ClibStream& s) {
    s.rbuf.clear();
    s.rpos = 0;
    u32 esp = R.ESP;
    u32 buf = clib_scratch(kReadAhead);
    R.EBX = s.handle;
    R.ECX = kReadAhead;
    R.EDX = buf;
    bool ok = clib_dos(0x3F);
    u32 n = ok ? std::min(R.EAX, kReadAhead) : 0;
    s.rbuf.resize(n);
    for (u32 i = 0; i < n; i++) s.rbuf[i] = rd8(buf + i);
    R.ESP = esp;
    if (!ok) s.error = true;
    else if (n == 0) s.eof = true;
    return n > 0;
}

int raw_peek(ClibStream& s) {
    if (s.rpos >= s.rbuf.size() && !refill(s)) return -1;
    return s.rbuf[s.rpos];
}

// The next byte of the stream, -1 at the end of the file or on an error.
int stream_getc(ClibStream& s) {
    for (;;) {
        int c = raw_peek(s);
        if (c < 0) return -1;
        if (s.text && c == 0x1A) {  // end of a text file
            s.eof = true;
            return -1;
        }
        s.rpos++;
        if (s.text && c == '\r' && raw_peek(s) == '\n') continue;
        return c;
    }
}

// Gives back read-ahead bytes not taken, so that DOS's position is the
// stream's own before a write or a flush.
void drop_read_ahead(ClibStream& s) {
    u32 n = unread(s);
    if (n) dos_seek(s.handle, -(i32)n, 1);
    s.rbuf.clear();
    s.rpos = 0;
}

}  // namespace

void clib_close_streams(ClibState& st) {
    for (auto& [record, s] : st.streams) {
        if (!s.owned) continue;
        dos_close(s.handle);
        clib_heap_free(st.heap, record);
    }
    st.streams.clear();
}

// fopen: EAX = file name, EDX = mode string -> EAX = stream, 0 on failure.
void clib_fopen(const ClibProgram& p) {
    ClibFrame f = clib_enter();
    ClibState& st = clib_state(p);
    u32 name = R.EAX;
    std::string mode = clib_read_string(R.EDX, 16);
    char kind = mode.empty() ? 0 : mode[0];
    bool plus = mode.find('+', 1) != std::string::npos;
    bool binary = mode.find('b', 1) != std::string::npos;
    if (kind != 'r' && kind != 'w' && kind != 'a') return clib_leave(f, 0);
    u32 record = clib_heap_alloc(st.heap, kRecordSize);
    if (!record) return clib_leave(f, 0);
    R.EDX = name;
    bool ok;
    if (kind == 'r') {
        set_lo8(R.EAX, plus ? 2 : 0);
        ok = clib_dos(0x3D);
    } else if (kind == 'w') {
        R.ECX = 0;
        ok = clib_dos(0x3C);
    } else {
        set_lo8(R.EAX, plus ? 2 : 1);
        ok = clib_dos(0x3D);
        if (!ok) {
            R.EDX = name;
            R.ECX = 0;
            ok = clib_dos(0x3C);
        }
    }
    if (!ok) {
        clib_heap_free(st.heap, record);
        return clib_leave(f, 0);
    }
    ClibStream s;
    s.handle = (u16)R.EAX;
    s.readable = kind == 'r' || plus;
    s.writable = kind != 'r' || plus;
    s.append = kind == 'a';
    s.text = !binary;
    s.owned = true;
    clib_fill(record, 0, kRecordSize);
    st.streams[record] = s;
    clib_leave(f, record);
}

// fclose: EAX = stream -> 0, or -1 when it is no open stream or DOS refused.
void clib_fclose(const ClibProgram& p) {
    ClibFrame f = clib_enter();
    ClibState& st = clib_state(p);
    u32 record = R.EAX;
    ClibStream* s = find_stream(st, record);
    if (!s) return clib_leave(f, 0xFFFFFFFFu);
    bool ok = s->owned ? dos_close(s->handle) : true;
    if (s->owned) clib_heap_free(st.heap, record);
    st.streams.erase(record);
    clib_leave(f, ok ? 0 : 0xFFFFFFFFu);
}

// fread: EAX = destination, EDX = item size, EBX = item count, ECX = stream
// -> EAX = whole items read; the bytes of a partial item stay in the buffer.
void clib_fread(const ClibProgram& p) {
    ClibFrame f = clib_enter();
    u32 dst = R.EAX, size = R.EDX, count = R.EBX;
    ClibStream* s = find_stream(clib_state(p), R.ECX);
    if (!s || !s->readable || size == 0 || count == 0) return clib_leave(f, 0);
    u64 total = std::min<u64>((u64)size * count, 0xFFFFFFFFu);
    u64 got = 0;
    if (s->text) {
        // Byte by byte, never past the end of guest memory.
        total = std::min<u64>(total, clib_block_end(dst) - dst);
        for (int c; got < total && (c = stream_getc(*s)) >= 0; got++) wr8(dst + (u32)got, (u8)c);
    } else {
        u32 n = (u32)std::min<u64>(unread(*s), total);
        clib_write_bytes(dst, s->rbuf.data() + s->rpos, n);
        s->rpos += n;
        got = n;
        while (got < total) {
            u32 want = (u32)std::min<u64>(total - got, kChunk);
            R.EBX = s->handle;
            R.ECX = want;
            R.EDX = dst + (u32)got;
            if (!clib_dos(0x3F)) {
                s->error = true;
                break;
            }
            u32 n2 = std::min(R.EAX, want);
            got += n2;
            if (n2 == 0) {
                s->eof = true;
                break;
            }
        }
    }
    clib_leave(f, (u32)(got / size));
}

// fwrite: EAX = source, EDX = item size, EBX = item count, ECX = stream
// -> EAX = whole items written.
void clib_fwrite(const ClibProgram& p) {
    ClibFrame f = clib_enter();
    u32 src = R.EAX, size = R.EDX, count = R.EBX;
    ClibStream* s = find_stream(clib_state(p), R.ECX);
    if (!s || !s->writable || size == 0 || count == 0) return clib_leave(f, 0);
    drop_read_ahead(*s);
    if (s->append) dos_seek(s->handle, 0, 2);
    u64 total = std::min<u64>((u64)size * count, 0xFFFFFFFFu);
    u64 done = 0;
    if (s->text) {
        // Pieces of the source with LF written as CR LF; a short write
        // counts the source bytes whose translation went out whole.
        while (done < total) {
            u32 n = (u32)std::min<u64>(total - done, 2048);
            std::string out;
            std::vector<u32> ends;  // translated length after each source byte
            for (u32 i = 0; i < n; i++) {
                u8 c = rd8(src + (u32)(done + i));
                if (c == '\n') out.push_back('\r');
                out.push_back((char)c);
                ends.push_back((u32)out.size());
            }
            i64 w = clib_dos_write(s->handle, (const u8*)out.data(), out.size());
            if (w < 0) {
                s->error = true;
                break;
            }
            if ((size_t)w < out.size()) {
                done += (u64)(std::upper_bound(ends.begin(), ends.end(), (u32)w) - ends.begin());
                break;
            }
            done += n;
        }
    } else {
        while (done < total) {
            u32 want = (u32)std::min<u64>(total - done, kChunk);
            R.EBX = s->handle;
            R.ECX = want;
            R.EDX = src + (u32)done;
            if (!clib_dos(0x40)) {
                s->error = true;
                break;
            }
            u32 n = std::min(R.EAX, want);
            done += n;
            if (n < want) break;
        }
    }
    clib_leave(f, (u32)(done / size));
}

// fseek: EAX = stream, EDX = offset, EBX = origin (0 start, 1 current, 2 end)
// -> EAX = 0, or -1 on failure.
void clib_fseek(const ClibProgram& p) {
    ClibFrame f = clib_enter();
    ClibStream* s = find_stream(clib_state(p), R.EAX);
    i64 offset = (i32)R.EDX;
    u32 origin = R.EBX;
    if (!s || origin > 2) return clib_leave(f, 0xFFFFFFFFu);
    // The target is found first: a seek before the start (or past what a
    // position can hold) fails and leaves the stream where it was, whatever
    // kind of file it reads.
    i64 handle_pos = dos_seek(s->handle, 0, 1);
    if (handle_pos < 0) return clib_leave(f, 0xFFFFFFFFu);
    i64 base = 0;
    if (origin == 1) {
        base = handle_pos - unread(*s);
    } else if (origin == 2) {
        base = dos_seek(s->handle, 0, 2);
        dos_seek(s->handle, (i32)handle_pos, 0);
        if (base < 0) return clib_leave(f, 0xFFFFFFFFu);
    }
    i64 target = base + offset;
    if (target < 0 || target > INT32_MAX) return clib_leave(f, 0xFFFFFFFFu);
    s->rbuf.clear();
    s->rpos = 0;
    s->eof = false;
    bool ok = dos_seek(s->handle, (i32)target, 0) == target;
    clib_leave(f, ok ? 0 : 0xFFFFFFFFu);
}

// ftell: EAX = stream -> EAX = position, -1 on failure.
void clib_ftell(const ClibProgram& p) {
    ClibFrame f = clib_enter();
    ClibStream* s = find_stream(clib_state(p), R.EAX);
    i64 pos = s ? dos_seek(s->handle, 0, 1) : -1;
    if (pos >= 0) pos -= unread(*s);
    clib_leave(f, pos < 0 ? 0xFFFFFFFFu : (u32)pos);
}

// fgetc: EAX = stream -> EAX = the next byte, -1 at the end of the file.
void clib_fgetc(const ClibProgram& p) {
    ClibFrame f = clib_enter();
    ClibStream* s = find_stream(clib_state(p), R.EAX);
    int c = (s && s->readable) ? stream_getc(*s) : -1;
    clib_leave(f, (u32)c);
}

// fflush: EAX = stream, or 0 for every stream -> EAX = 0, -1 for an address
// that is no open stream.  Output is never held back; a reading stream gives
// its read-ahead back to DOS.
void clib_fflush(const ClibProgram& p) {
    ClibFrame f = clib_enter();
    ClibState& st = clib_state(p);
    u32 record = R.EAX;
    if (record == 0) {
        for (auto& [r, s] : st.streams) drop_read_ahead(s);
        return clib_leave(f, 0);
    }
    ClibStream* s = find_stream(st, record);
    if (s) drop_read_ahead(*s);
    clib_leave(f, s ? 0 : 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------
// Handle-level functions: the result is the DOS handle itself.

// open: path and access mode on the stack -> EAX = DOS handle, -1 on failure.
// The access bits (mode & 3) choose read, write or both; no translation.
void clib_open(const ClibProgram&) {
    ClibFrame f = clib_enter();
    R.EDX = rd32(f.esp + 4);
    set_lo8(R.EAX, (u8)(rd32(f.esp + 8) & 3));
    bool ok = clib_dos(0x3D);
    clib_leave(f, ok ? (R.EAX & 0xFFFF) : 0xFFFFFFFFu);
}

// read: EAX = handle, EDX = buffer, EBX = count -> EAX = bytes read, -1.
void clib_read(const ClibProgram&) {
    ClibFrame f = clib_enter();
    R.ECX = R.EBX;
    R.EBX = R.EAX & 0xFFFF;
    bool ok = clib_dos(0x3F);
    clib_leave(f, ok ? R.EAX : 0xFFFFFFFFu);
}

// tell: EAX = handle -> EAX = position, -1.
void clib_tell(const ClibProgram&) {
    ClibFrame f = clib_enter();
    i64 pos = dos_seek((u16)R.EAX, 0, 1);
    clib_leave(f, (u32)pos);
}

// lseek: EAX = handle, EDX = offset, EBX = origin -> EAX = position, -1.
void clib_lseek(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u32 origin = R.EBX;
    i64 pos = origin > 2 ? -1 : dos_seek((u16)R.EAX, (i32)R.EDX, (u8)origin);
    clib_leave(f, (u32)pos);
}

// close: EAX = handle -> EAX = 0, -1.
void clib_close(const ClibProgram&) {
    ClibFrame f = clib_enter();
    bool ok = dos_close((u16)R.EAX);
    clib_leave(f, ok ? 0 : 0xFFFFFFFFu);
}

// stat: EAX = file name, EDX = record -> EAX = 0, -1 when the file cannot be
// opened.  The record gets the size, the mode of a regular file and one link;
// its other fields are zeroed.  The file is measured through open, seek to
// the end and close, so the disk transfer area stays where it is.
void clib_stat(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u32 record = R.EDX;
    R.EDX = R.EAX;
    set_lo8(R.EAX, 0);
    if (!clib_dos(0x3D)) return clib_leave(f, 0xFFFFFFFFu);
    u16 handle = (u16)R.EAX;
    i64 size = dos_seek(handle, 0, 2);
    dos_close(handle);
    if (size < 0) return clib_leave(f, 0xFFFFFFFFu);
    clib_fill(record, 0, CLIB_STAT_RECORD);
    wr16(record + CLIB_STAT_MODE, 0x81B6);  // regular file, read and write
    wr16(record + CLIB_STAT_NLINK, 1);
    wr32(record + CLIB_STAT_SIZE, (u32)size);
    clib_leave(f, 0);
}
