// What the CD tests share: audio tracks made with oggenc, and the MSCDEX
// device requests the game's CD library sends, read as they go out.
#pragma once

#include <fstream>
#include <optional>
#include <string>

#include "runtime/guest.h"
#include "tests/test_files.h"
#include "tests/tool_run.h"

namespace cd_test {

// The bytes of an Ogg Vorbis file of `pcm` (16-bit stereo frames at 44.1
// kHz) at oggenc quality `quality`; empty if oggenc failed.
inline std::string ogg_track(const std::string& pcm, int quality) {
    TempDir dir("track");
    if (dir.path.empty()) return std::string();
    const std::string raw = dir / "track.raw", ogg = dir / "track.ogg";
    std::ofstream(raw, std::ios::binary) << pcm;
    if (!run_tool({"oggenc", "-Q", "-r", "-B", "16", "-C", "2", "-R", "44100", "-q", std::to_string(quality), raw, "-o",
                   ogg}))
        return std::string();
    return read_file(ogg);
}

// A device request to the CD driver: the run-time library's service call
// `v` when it is the DPMI host's real-mode interrupt (int 31h AX 0300h)
// of MSCDEX's send-request function (int 2Fh AX 1510h, the request block
// at ES:BX).  An IOCTL request (command 03h input, 0Ch output) carries its
// control block, whose first byte is the control code.
struct Request {
    u8 command;
    u32 control;  // the IOCTL control block's address, and its control code;
    u8 code;      // both 0 for other commands
};
inline std::optional<Request> request(u8 v) {
    if (v != 0x31 || lo16(R.EAX) != 0x0300 || rd16(R.EDI + 0x1C) != 0x1510) return std::nullopt;
    const u32 block = (u32)rd16(R.EDI + 0x22) * 16 + rd16(R.EDI + 0x10);
    const u8 command = rd8(block + 2);
    if (command != 0x03 && command != 0x0C) return Request{command, 0, 0};
    const u32 far = rd32(block + 14);
    const u32 control = (far >> 16) * 16 + (far & 0xFFFF);
    return Request{command, control, rd8(control)};
}

}  // namespace cd_test
