// The generated speech sample banks: the game's bank loader finds each one
// under the path its strings build from the bank's name, and every sample
// lies inside the bank's data.
#include <filesystem>

#include "game/17-sound-effects/sound_effects_fixture.h"
#include "tools/demo-game/demo_game.h"
#include "tools/demo-game/game_files_names.h"

using namespace mxls;

class GameBanks : public SoundEffectsTest {};

TEST_F(GameBanks, EveryBankLoadsByNameAndHoldsItsSamples) {
    demo::Folder folder;
    demo::write_game_files(folder);
    for (size_t i = 0; i < demo::kFileTextCount; i++) {
        if (demo::kFileTexts[i].at == bank_path_prefix || demo::kFileTexts[i].at == bank_path_suffix)
            put_string(demo::kFileTexts[i].at, demo::kFileTexts[i].text);
    }
    for (const auto& [path, bytes] : folder.files) {
        if (!path.starts_with("SND/")) continue;
        std::filesystem::create_directories(game_dir_ + "/SND");
        FILE* f = fopen((game_dir_ + "/" + path).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    wr32(sb_present, 1);
    R.EAX = SampleBank_slot_size;
    call_guest(mxls_malloc);
    const u32 slot = R.EAX;
    wr32(bank_buffer, slot);
    for (size_t b = 0; b < demo::kSpeechBankCount; b++) {
        const std::string name = demo::kSpeechBanks[b];
        SCOPED_TRACE(name);
        const demo::Bytes& file = folder.files.at("SND/" + name + ".BNK");
        ASSERT_LE(file.size(), SampleBank_slot_size);
        put_string(0x50000, name);
        R.EAX = 0;
        R.EDX = 0x50000;
        ASSERT_EQ(run_until_exit(mxls_42b6c0), -1);
        EXPECT_EQ(get_bytes(slot, (u32)file.size()), file);
        for (u32 s = 0; s < 256; s++) {
            const u32 start = rd32(slot + SampleBank_start + 4 * s), end = rd32(slot + SampleBank_end + 4 * s);
            EXPECT_LT(start, end) << s;
            EXPECT_LE(SampleBank_data + end, file.size()) << s;
        }
    }
}
