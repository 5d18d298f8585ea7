// sha1_hex against Debian's sha1sum on files around the padding boundaries
// and one of a few megabytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/loader.h"
#include "tests/test_files.h"
#include "tests/tool_run.h"

namespace {

// Checks sha1_hex against the sha1sum tool on pseudo-random files, and against fixed digests that
// need no tool. The helper keeps the first 40 characters of the tool's output, the hexadecimal
// digest; when the tool cannot be started the text is empty and the comparison fails.
std::string sha1sum_of(const std::string& path) { return run_output("sha1sum '" + path + "'").substr(0, 40); }

}  // namespace

TEST(Sha1, MatchesSha1sum) {
    TempDir dir;
    u32 seed = 12345;
    // 55 bytes still fit one 64-byte block with the 0x80 byte and the 8-byte length (55 + 1 + 8 =
    // 64); 56 need a second.
    for (size_t size : {0, 1, 55, 56, 63, 64, 65, 119, 120, 3 * 1024 * 1024 + 17}) {
        std::vector<u8> data(size);
        for (u8& b : data) {
            seed = seed * 1103515245u + 12345u;
            b = (u8)(seed >> 16);
        }
        std::string path = dir / ("f" + std::to_string(size));
        write_file(path, std::string(data.begin(), data.end()));

        char hex[41];
        sha1_hex(data.data(), size, hex);
        EXPECT_EQ(std::string(hex), sha1sum_of(path)) << "size " << size;
    }
}

TEST(Sha1, KnownDigests) {
    char hex[41];
    sha1_hex("abc", 3, hex);
    EXPECT_STREQ(hex, "a9993e364706816aba3e25717850c26c9cd0d89d");
    sha1_hex("", 0, hex);
    EXPECT_STREQ(hex, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}
