// The kept copy of a file written in place: its format (written whole
// before the file is emptied, read back and verified at a start), what
// tells the file it was made of, and its end (made invalid and removed once
// its save is settled, or set aside for the user under a name no start
// takes).
//
// A copy is trusted as a database trusts its rollback journal: only one
// whose header and content pass a checksum with a random value of the
// copy's own, and whose file, found again below the user folder as the
// save found it, is still the same file, is put back.  The same file is
// told by its file system (statfs's f_fsid, which stays when a disk comes
// back on another device; st_dev where the file system gives none), its
// inode number and, of the inode's birth time and its generation (which
// tells an inode number given to a new file after the old one was removed),
// every one the file system gives; where it gives neither, the inode number
// is no proof.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

#include "host/save_path.h"

namespace hostsave {

// A kept copy, format 3, is a header, then the content:
//   "moxel64 kept copy 3\n";
//   the checksum, 16 hex digits and a line end, all "0" while the copy is
//   being made;
//   the copy's random value, 16 hex digits and a line end;
//   what tells the file (FileId::text), a line: its file system
//   ("fsid:" and 16 hex digits, or "dev:" and st_dev in decimal where the
//   file system gives no f_fsid), its inode number, its birth time
//   ("seconds.nanoseconds") and its generation (decimal), each of the last
//   two "-" where the file system gives none;
//   the content's length in bytes, a line (the fifth, as in format 2);
//   what the user calls the file, and its path below the user folder, each
//   ended by a NUL.
// The checksum (64-bit FNV-1a begun from the random value) covers
// everything but its own line.  A copy left for the user has the other
// first line ("left"); one made invalid has its first two lines cleared to
// zero bytes.  Copies of any other format, format 2 among them (whose file
// system was st_dev alone and which had no generation), are set aside.
constexpr char kKeptMagic[] = "moxel64 kept copy 3\n";
constexpr char kLeftMagic[] = "moxel64 left copy 3\n";
constexpr char kAnyKeptMagic[] = "moxel64 kept copy ";
constexpr char kAnyLeftMagic[] = "moxel64 left copy ";
constexpr size_t kMagicLength = sizeof kKeptMagic - 1;
static_assert(sizeof kLeftMagic == sizeof kKeptMagic, "the first line is overwritten in place");
constexpr size_t kSumLength = 17;                       // 16 hex digits and a line end
constexpr size_t kFixedLength = kMagicLength + kSumLength;  // what is cleared to make a copy invalid
constexpr char kNoSum[] = "0000000000000000\n";
// Longer than any header: a few numbers, a label and a path.
constexpr size_t kKeptHeaderMax = 16384;

std::string hex16(uint64_t v) {
    char buf[17];
    snprintf(buf, sizeof buf, "%016llx", (unsigned long long)v);
    return buf;
}

std::string FileId::text() const {
    return (has_fsid ? "fsid:" + hex16(fs) : "dev:" + std::to_string(fs)) + " " + std::to_string(ino) + " " +
           (born ? std::to_string(born_s) + "." + std::to_string(born_ns) : std::string("-")) + " " +
           (has_generation ? std::to_string(generation) : std::string("-"));
}

bool FileId::parse(const std::string& s) {
    char fs_text[64], birth[64], gen[64];
    int end = 0;
    if (sscanf(s.c_str(), "%63s %llu %63s %63s%n", fs_text, &ino, birth, gen, &end) != 4 ||
        (size_t)end != s.size())
        return false;
    if (!parse_fs(fs_text)) return false;
    born = strcmp(birth, "-") != 0;
    if (born) {
        end = 0;
        if (sscanf(birth, "%lld.%u%n", &born_s, &born_ns, &end) != 2 || birth[end] != 0 || born_ns >= 1000000000)
            return false;
    }
    has_generation = strcmp(gen, "-") != 0;
    if (has_generation) {
        char* rest = nullptr;
        errno = 0;
        const unsigned long long g = strtoull(gen, &rest, 10);
        if (errno || *rest != 0 || gen[0] < '0' || gen[0] > '9' || g > 0xffffffffull) return false;
        generation = (unsigned)g;
    }
    return true;
}

bool FileId::same_as(const FileId& kept) const {
    return has_fsid == kept.has_fsid && fs == kept.fs && ino == kept.ino &&
           (!kept.born || (born && born_s == kept.born_s && born_ns == kept.born_ns)) &&
           (!kept.has_generation || (has_generation && generation == kept.generation));
}

bool FileId::parse_fs(const char* t) {
    char* rest = nullptr;
    errno = 0;
    if (strncmp(t, "fsid:", 5) == 0) {
        has_fsid = true;
        fs = strtoull(t + 5, &rest, 16);
        return !errno && strlen(t + 5) == 16 && *rest == 0 && strspn(t + 5, "0123456789abcdef") == 16;
    }
    if (strncmp(t, "dev:", 4) != 0 || t[4] < '0' || t[4] > '9') return false;
    has_fsid = false;
    fs = strtoull(t + 4, &rest, 10);
    return !errno && *rest == 0;
}

int file_id(int fd, FileId& id) {
    id = FileId{};
    struct statx sx;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) == 0) {
        id.fs = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        id.ino = sx.stx_ino;
        id.born = (sx.stx_mask & STATX_BTIME) != 0;
        id.born_s = id.born ? sx.stx_btime.tv_sec : 0;
        id.born_ns = id.born ? sx.stx_btime.tv_nsec : 0;
    } else {
        if (errno != ENOSYS) return errno;
        struct stat st;
        if (fstat(fd, &st) != 0) return errno;
        id.fs = st.st_dev;
        id.ino = st.st_ino;
    }
    // The file system as it stays on another device; a file system that
    // gives no f_fsid (0) is told by its device.
    struct statfs sf;
    if (fstatfs(fd, &sf) == 0) {
        const unsigned long long fsid = (unsigned long long)(unsigned)sf.f_fsid.__val[0] << 32 |
                                        (unsigned)sf.f_fsid.__val[1];
        if (fsid) {
            id.has_fsid = true;
            id.fs = fsid;
        }
    }
    // The kernel writes an int whatever the request's declared size.
    int generation = 0;
    if (ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
        id.has_generation = true;
        id.generation = (unsigned)generation;
    }
    return 0;
}

// A path below the user folder as a copy may name it: relative, without
// empty, "." or ".." components.
bool plain_below(const std::string& path) {
    if (path.empty() || path[0] == '/') return false;
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

// The path of `path` below `folder` (the part after it), or false when it
// does not lie there.
bool path_below(const std::string& path, const std::string& folder, std::string& below) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    if (path.compare(0, f.size(), f) != 0 || (f != "/" && path.size() > f.size() && path[f.size()] != '/'))
        return false;
    size_t at = f.size();
    while (at < path.size() && path[at] == '/') at++;
    below = path.substr(at);
    return plain_below(below);
}

// A kept copy's name: "<name><tag>XXXXXX", or the older form with the
// process id, "<name><tag><pid>-XXXXXX".
bool kept_candidate(const char* entry, const char* tag) {
    const char* at = last_tag(entry, tag);
    if (!at) return false;
    const char* rest = at + strlen(tag);
    return random_suffix(rest) || temporary_pid(rest) > 0;
}

// The name of the file a copy is of, as the copy's own name gives it: the
// part before the tag.
std::string stem_of(const std::string& copy, const std::string& tag) {
    const std::string entry = name_of(copy);
    const char* at = last_tag(entry.c_str(), tag.c_str());
    return at ? entry.substr(0, (size_t)(at - entry.c_str())) : entry;
}

// Writes a whole copy into `to` (a new, empty file): the header for the
// file `id`, `label` and its path `below` the user folder, then `length`
// bytes of `from`, on the disk before the checksum that makes it whole.  0,
// or an errno value.
int write_kept(int to, int from, long long length, const FileId& id, const std::string& label,
               const std::string& below) {
    const uint64_t random = random64();
    const std::string head = std::string(kKeptMagic) + kNoSum + hex16(random) + "\n" + id.text() + "\n" +
                             std::to_string(length) + "\n" + label + '\0' + below + '\0';
    Checksum sum(random);
    sum.add(head.data(), kMagicLength);
    sum.add(head.data() + kFixedLength, head.size() - kFixedLength);
    int err = host_write_all(to, head.data(), head.size());
    // The file may have grown meanwhile: what is past the copy is not kept.
    if (!err) err = copy_bytes(from, 0, length, to, &sum);
    // The content on the disk first; then the checksum that makes it whole.
    if (!err) err = sync_file(to);
    if (!err) err = write_at(to, (hex16(sum.value()) + "\n").c_str(), kSumLength, (off_t)kMagicLength);
    if (!err) err = sync_file(to);
    return err;
}

// Reads a kept copy and checks it whole.  A copy that ends before its first
// two lines do, or whose checksum is still all "0", was cut short while it
// was made: the file it is of had not been touched yet.
Kept read_kept(int fd) {
    Kept k;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        k.problem = std::string("it cannot be read: ") + strerror(errno);
        return k;
    }
    std::string head(kKeptHeaderMax, 0);
    ssize_t n = read_at(fd, head.data(), head.size(), 0);
    if (n < 0) {
        k.problem = std::string("it cannot be read: ") + strerror(errno);
        return k;
    }
    head.resize((size_t)n);
    const bool all_read = (off_t)n == st.st_size;
    if (head.size() >= kFixedLength && head.find_first_not_of('\0') >= kFixedLength) {
        k.state = Kept::INVALID;
        return k;
    }
    if (head.compare(0, sizeof kAnyLeftMagic - 1, kAnyLeftMagic) == 0) {
        k.state = Kept::LEFT;
        return k;
    }
    // What a copy being made has so far: a part of its first two lines.
    const std::string begun = std::string(kKeptMagic) + kNoSum;
    if (head.size() < kFixedLength && all_read && begun.compare(0, head.size(), head) == 0) {
        k.state = Kept::UNFINISHED;
        return k;
    }
    if (head.compare(0, kMagicLength, kKeptMagic) != 0) {
        k.problem = head.compare(0, sizeof kAnyKeptMagic - 1, kAnyKeptMagic) == 0
                        ? "another version of the program made it"
                        : "it is no copy this program made";
        return k;
    }
    k.problem = "it is damaged";
    if (head.size() < kFixedLength || head[kFixedLength - 1] != '\n') return k;
    const std::string sum_text = head.substr(kMagicLength, 16);
    if (sum_text == std::string(kNoSum, 16)) {
        k.state = Kept::UNFINISHED;
        return k;
    }
    char* rest = nullptr;
    const uint64_t sum = strtoull(sum_text.c_str(), &rest, 16);
    if (*rest != 0 || sum_text.find_first_not_of("0123456789abcdef") != std::string::npos) return k;
    // The fields in order.
    size_t at = kFixedLength;
    std::string fields[5];
    const char ends[5] = {'\n', '\n', '\n', '\0', '\0'};
    for (int i = 0; i < 5; i++) {
        size_t end = head.find(ends[i], at);
        if (end == std::string::npos) return k;
        fields[i] = head.substr(at, end - at);
        at = end + 1;
    }
    const uint64_t random = strtoull(fields[0].c_str(), &rest, 16);
    if (fields[0].size() != 16 || *rest != 0 || !k.id.parse(fields[1])) return k;
    k.length = strtoll(fields[2].c_str(), &rest, 10);
    if (fields[2].empty() || *rest != 0 || k.length < 0) return k;
    k.label = fields[3];
    k.path = fields[4];
    k.data_at = (off_t)at;
    if ((long long)st.st_size - (long long)at != k.length) return k;
    // The checksum, over all but its own line.
    Checksum check(random);
    char buf[65536];
    for (off_t pos = 0; pos < st.st_size;) {
        ssize_t got = read_at(fd, buf, sizeof buf, pos);
        if (got <= 0) {
            k.problem = std::string("it cannot be read: ") + strerror(got < 0 ? errno : EIO);
            return k;
        }
        // What of this piece lies outside the checksum's own line.
        const off_t end = pos + got;
        if (pos < (off_t)kMagicLength) check.add(buf, (size_t)(std::min(end, (off_t)kMagicLength) - pos));
        if (end > (off_t)kFixedLength) {
            const off_t from = std::max(pos, (off_t)kFixedLength);
            check.add(buf + (from - pos), (size_t)(end - from));
        }
        pos = end;
    }
    if (check.value() != sum) return k;
    k.problem.clear();
    k.state = Kept::WHOLE;
    return k;
}

// The file a whole copy at `copy` is of, as a save finds it: below the
// folder the copy lies in, or through a link there.
std::string file_of(const std::string& copy, const Kept& k) {
    return host_link_target(host_path_join(folder_of(copy), k.path.c_str()).c_str());
}

// Opens the file at `target` for writing when it is still the file a copy
// was made of: "" with its descriptor in `fd`, or why not.
std::string open_same_file(const std::string& target, const FileId& kept, int& fd) {
    fd = -1;
    struct stat st;
    if (stat(target.c_str(), &st) != 0) return errno == ENOENT ? "the file is gone" : strerror(errno);
    if (!S_ISREG(st.st_mode)) return "another file has its place now";
    fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? "the file is gone" : strerror(errno);
    FileId now;
    std::string problem;
    int e = fstat(fd, &st) != 0 ? errno : file_id(fd, now);
    if (e) problem = strerror(e);
    else if (!S_ISREG(st.st_mode) || !now.same_as(kept)) problem = "another file has its place now";
    if (!problem.empty()) {
        close(fd);
        fd = -1;
        return problem;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return "";
}

// Writes a whole kept copy's content (read from `src`) into the file open
// at `dst`, emptied first, and syncs and closes it: "" when done, else why
// not.
std::string write_back(int src, const Kept& k, int dst) {
    int err = ftruncate(dst, 0) != 0 ? errno : copy_bytes(src, k.data_at, k.length, dst, nullptr);
    int closed = sync_and_close(dst);
    if (!err) err = closed;
    return err ? strerror(err) : "";
}

// Removes a copy that is no longer needed, made invalid on the disk first
// (its first two lines cleared and synced), so that no crash brings it back
// as a killed save's even when its removal is lost.  "" when it is invalid
// or surely gone, else why it may come back.
std::string discard_copy(int fd, const std::string& copy) {
    static const char zeros[kFixedLength] = {};
    int not_cleared = write_at(fd, zeros, sizeof zeros, 0);
    if (!not_cleared) not_cleared = sync_file(fd);
    int removed = unlink(copy.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    int synced = removed ? removed : sync_folder(folder_of(copy));
    // Once the copy is invalid on the disk, whether its removal is too does
    // not matter.
    if (!not_cleared) return "";
    return synced ? strerror(synced) : "";
}

// Leaves a copy for the user under "<name><left_tag>XXXXXX", a name no start
// takes, never over another file.  A whole copy of this user's (open at
// `own`, else -1) has its first line marked first, so that it is not put
// back even under its old name; nothing is written into any other.  The
// name it has then; its old one when it cannot be renamed, with the errno
// value of the rename in `*err` when given.
std::string retire(int own, const std::string& copy, const std::string& tag, const std::string& left_tag, int* err) {
    if (own >= 0 && write_at(own, kLeftMagic, kMagicLength, 0) == 0) sync_file(own);
    const std::string entry = name_of(copy);
    const std::string stem = host_path_join(folder_of(copy), (stem_of(copy, tag) + left_tag).c_str());
    std::string suffix = entry.size() >= 6 && random_suffix(entry.c_str() + entry.size() - 6)
                             ? entry.substr(entry.size() - 6)
                             : random_letters();
    for (int attempt = 0; attempt < 100; attempt++, suffix = random_letters()) {
        const int e = rename_new(copy, stem + suffix);
        if (e == 0) {
            sync_folder(folder_of(copy));
            return stem + suffix;
        }
        if (e != EEXIST) {
            if (err) *err = e;
            return copy;
        }
    }
    if (err) *err = EEXIST;
    return copy;
}

// Removes the copy of a file whose content is settled (the save is whole,
// or the old content is back): when it might come back, the user is told
// to remove it.  `file` begins what is said: "The file X (path) was saved".
void drop_copy(int fd, const std::string& copy, const std::string& file) {
    const std::string problem = discard_copy(fd, copy);
    if (problem.empty()) return;
    host_save_failed((file + ", but the copy kept of the file that was there before cannot be removed: " + problem +
                      ". Remove " + shown(copy) + " before the program starts again, or it puts the old file back.")
                         .c_str());
}

// Opens a copy to read and write it; -1 with errno where it cannot.
int open_copy(const std::string& copy) {
    return open(copy.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
}

}  // namespace hostsave
