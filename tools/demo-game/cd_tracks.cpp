// The CD-audio tracks: MOXEL1.OGG ... beside the CD image, track t in file
// t - 1.  Each is a few seconds of a little tune of its own, made here as
// PCM and encoded by oggenc (vorbis-tools) in a temporary folder.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/demo-game/cd_parts.h"

extern char** environ;

namespace demo {
namespace {

constexpr int kSampleRate = 44100;  // CD audio's rate; one channel plays on both sides
constexpr int kNotes = 8;
constexpr double kNoteSeconds = 0.5;

void put_le(Bytes& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) b.push_back((uint8_t)(v >> (8 * i)));
}

// A WAV file of 16-bit mono samples.
Bytes wav(const std::vector<int16_t>& samples) {
    Bytes b;
    const uint32_t data = (uint32_t)samples.size() * 2;
    for (char c : std::string("RIFF")) b.push_back((uint8_t)c);
    put_le(b, 36 + data, 4);
    for (char c : std::string("WAVEfmt ")) b.push_back((uint8_t)c);
    put_le(b, 16, 4);
    put_le(b, 1, 2);  // PCM
    put_le(b, 1, 2);  // mono
    put_le(b, kSampleRate, 4);
    put_le(b, kSampleRate * 2, 4);
    put_le(b, 2, 2);
    put_le(b, 16, 2);
    for (char c : std::string("data")) b.push_back((uint8_t)c);
    put_le(b, data, 4);
    for (int16_t s : samples) put_le(b, (uint16_t)s, 2);
    return b;
}

// Track t's tune: eight notes of a pentatonic scale, the sequence and the
// key its own, each note a plucked tone with a fifth above it.
std::vector<int16_t> tune(int track) {
    static const int kScale[5] = {0, 2, 4, 7, 9};
    const double base = 220.0 * std::pow(2.0, (track % 5) / 12.0);
    std::vector<int16_t> s;
    const int per_note = (int)(kSampleRate * kNoteSeconds);
    for (int n = 0; n < kNotes; n++) {
        const int step = kScale[(n * (track + 1) + track) % 5] + 12 * ((n + track) % 2);
        const double hz = base * std::pow(2.0, step / 12.0);
        for (int i = 0; i < per_note; i++) {
            const double t = (double)i / kSampleRate;
            const double envelope = std::exp(-4.0 * t) * std::min(1.0, i / 200.0);
            const double v = std::sin(2 * M_PI * hz * t) + 0.4 * std::sin(2 * M_PI * 1.5 * hz * t);
            s.push_back((int16_t)std::lround(9000.0 * envelope * v));
        }
    }
    return s;
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
    if (!out) fail("cannot write " + path.string());
}

// Runs oggenc on `in`, writing `out`; the serial number makes the file the
// same on every run.
void oggenc(const std::filesystem::path& in, const std::filesystem::path& out, int serial) {
    std::vector<std::string> args = {"oggenc", "-Q", "-q", "0", "-s", std::to_string(serial),
                                     "-o", out.string(), in.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "oggenc", nullptr, nullptr, argv.data(), environ) != 0)
        fail("oggenc cannot be started: install vorbis-tools");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("oggenc failed on " + in.string());
}

}  // namespace

void write_cd_tracks(Folder& game) {
    std::string pattern = (std::filesystem::temp_directory_path() / "moxel-tracks-XXXXXX").string();
    if (!mkdtemp(pattern.data())) fail("cannot make a temporary folder for the CD-audio tracks");
    const std::filesystem::path dir = pattern;
    for (int track = kFirstMusicTrack; track <= kLastMusicTrack; track++) {
        const std::filesystem::path in = dir / "track.wav", out = dir / "track.ogg";
        write_file(in, wav(tune(track)));
        oggenc(in, out, track);
        game.add("MOXEL" + std::to_string(track - 1) + ".OGG", read_file(out));
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace demo
