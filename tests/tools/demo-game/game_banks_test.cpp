// The generated speech sample banks: the game's bank loader finds the bank
// of every team record of the generated setup block under the path the
// executable's texts build from its name, and every sample lies inside the
// bank's data.
#include <filesystem>

#include "game/17-sound-effects/sound_effects_fixture.h"
#include "tools/demo-game/generated_game.h"

using namespace mxls;

// Writes the generated game folder to disk, then has the game's own loader read the speech bank
// named by each of 20 team records into one guest buffer. After a load the buffer must equal the
// generated file, and the sample bounds are checked from guest memory. The path prefix and suffix
// are put in guest memory first, since the expected path is built from the same texts.
class GameBanks : public SoundEffectsTest {};

TEST_F(GameBanks, EveryTeamsBankLoadsAndHoldsItsSamples) {
    put_string(bank_path_prefix, generated::text(bank_path_prefix));
    put_string(bank_path_suffix, generated::text(bank_path_suffix));
    for (const auto& [path, bytes] : generated::folder().files) {
        const std::filesystem::path host = game_dir_ + "/" + path;
        std::filesystem::create_directories(host.parent_path());
        FILE* f = fopen(host.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    wr32(sb_present, 1);
    R.EAX = SampleBank_slot_size;
    // The guest allocator takes the size in EAX and returns the address there; bank_buffer then
    // points to this slot, which all the loads reuse.
    call_guest(mxls_malloc);
    const u32 slot = R.EAX;
    wr32(bank_buffer, slot);
    for (u32 r = 0; r < 20; r++) {
        std::string name;
        for (u32 i = 0; i < 8; i++) {
            const char c = (char)generated::executable().get8(TeamStyleRecord + TeamStyleRecord_size * r +
                                                              TeamStyleRecord_speech_bank + i);
            // The name field holds up to eight characters; a blank or a zero ends a shorter one.
            if (c == ' ' || c == 0) break;
            name += c;
        }
        SCOPED_TRACE(name);
        const std::string path =
            generated::path(generated::text(bank_path_prefix) + name + generated::text(bank_path_suffix));
        ASSERT_EQ(generated::folder().files.count(path), 1u) << path;
        const demo::Bytes& file = generated::folder().files.at(path);
        // A larger file would not fit the slot allocated above, so this is checked before the
        // loader runs.
        ASSERT_LE(file.size(), SampleBank_slot_size);
        put_string(0x50000, name);
        R.EAX = 0;
        R.EDX = 0x50000;
        ASSERT_EQ(run_until_exit(mxls_42b6c0), -1);
        EXPECT_EQ(get_bytes(slot, (u32)file.size()), file);
        for (u32 s = 0; s < 256; s++) {
            // Bounds are offsets from SampleBank_data, which is added before comparing with the
            // file size. Start must be below end, so an empty sample fails too.
            const u32 start = rd32(slot + SampleBank_start + 4 * s), end = rd32(slot + SampleBank_end + 4 * s);
            EXPECT_LT(start, end) << s;
            EXPECT_LE(SampleBank_data + end, file.size()) << s;
        }
    }
}
