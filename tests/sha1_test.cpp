// sha1_hex against Debian's sha1sum on files around the padding boundaries
// and one of a few megabytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/loader.h"

namespace {

// Writes pseudo-random files to a temporary folder and compares sha1_hex of the same bytes with
// what sha1sum prints for the file; fixed digests are checked separately. The helper reads at most
// 40 characters, the digest without the file name, and returns an empty text when the pipe cannot
// be opened.
std::string sha1sum_of(const std::string& path) {
    std::string cmd = "sha1sum '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    char buf[128] = {};
    size_t n = fread(buf, 1, 40, p);
    pclose(p);
    return std::string(buf, n);
}

}  // namespace

TEST(Sha1, MatchesSha1sum) {
    // mkdtemp fills in the X characters in place, so this must be a writable array.
    char dir[] = "/tmp/moxel_sha1_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    u32 seed = 12345;
    for (size_t size : {0, 1, 55, 56, 63, 64, 65, 119, 120, 3 * 1024 * 1024 + 17}) {
        std::vector<u8> data(size);
        for (u8& b : data) {
            seed = seed * 1103515245u + 12345u;
            b = (u8)(seed >> 16);
        }
        std::string path = std::string(dir) + "/f" + std::to_string(size);
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector may have a null data pointer, so size 0 just leaves an empty file.
        if (size) {
            ASSERT_EQ(fwrite(data.data(), 1, size, f), size);
        }
        // Closing flushes the buffered bytes, which sha1sum must find in the file.
        fclose(f);

        char hex[41];
        sha1_hex(data.data(), size, hex);
        EXPECT_EQ(std::string(hex), sha1sum_of(path)) << "size " << size;
        // rmdir removes only an empty folder, so the file goes first.
        remove(path.c_str());
    }
    rmdir(dir);
}

TEST(Sha1, KnownDigests) {
    char hex[41];
    sha1_hex("abc", 3, hex);
    EXPECT_STREQ(hex, "a9993e364706816aba3e25717850c26c9cd0d89d");
    sha1_hex("", 0, hex);
    EXPECT_STREQ(hex, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}
