// Fixture of the music, film interlude, scene loading, round set-up and
// name entry tests: the spine fixture with stand-ins for the further
// routines these reach through the address table, the game's CD library
// on the emulated drive, and helpers that place the game's data (file
// names, tables, texts) and files.
#pragma once

#include <cmath>
#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include "tests/game/05-main/spine_fixture.h"
#include "tests/game/09-landscape/landscape_fixture.h"

class SceneTest : public SpineTest {
protected:
    using S = spine::SpineStandIns;

    void SetUp() override {
        SpineTest::SetUp();
        for (auto [a, f] : std::initializer_list<std::pair<u32, GuestFn>>{
                 SPINE_STAND_IN(0x402857), SPINE_STAND_IN(0x402904), SPINE_STAND_IN(0x4026F3),
                 SPINE_STAND_IN(0x4029B6), SPINE_STAND_IN(0x416D38),
                 SPINE_STAND_IN(0x42FE04),
                 // What a frame composes besides the world.
                 SPINE_STAND_IN(0x401DC5), SPINE_STAND_IN(0x401FC8), SPINE_STAND_IN(0x4025A1),
                 SPINE_STAND_IN(0x403C99), SPINE_STAND_IN(0x403F55), SPINE_STAND_IN(0x4050FC), SPINE_STAND_IN(0x4051C1),
                 SPINE_STAND_IN(0x40524C),
                 // The round clock of the top overlays.
                 SPINE_STAND_IN(0x4176DD)}) {
            std::erase_if(table_, [at = a](const FuncEntry& e) { return e.address == at; });  // in place of the spine's
            add_function(a, f);
        }
        start_cd();
        set_cd_volume(0);
        recording_setups_ = false;
        on_round_setup = nullptr;
        // A host clock that moves at every look, so that the real retrace
        // waits (the display set-up's palette load) come to an end.
        run_display();
        wr32(mxls::team_count, 4);
        put_string(mxls::read_mode, "rb");
        put_string(mxls::packed_magic, "PKD1");
    }

    // A setup file that the real setup load finds.  At each load's look at
    // the file's existence (its probe opens it for reading and writing, the
    // load itself only for reading) the file is written from the setup
    // block as it then stands, passed through `at_load` first, which also
    // notes what it wants of that moment; the load then puts that image
    // back over the block.
    static inline SceneTest* setup_test_ = nullptr;
    static inline std::function<void(std::vector<u8>&)> setup_at_load_;
    void setup_file_at_each_load(std::function<void(std::vector<u8>&)> at_load) {
        setup_test_ = this;
        setup_at_load_ = std::move(at_load);
        put_string(0x700A00, "SETUP.CFG");
        wr32(mxls::setup_file_name, 0x700A00);
        // The start-up takes the name from the environment again.
        put_string(mxls::setup_file_variable, "MXSETUP");
        put_string(0x1000, "MXSETUP=SETUP.CFG");
        wr8(0x1000 + 18, 0);
        put_string(mxls::setup_probe_mode, "r+b");
        add_file("SETUP.CFG", "");
        g_rt_hooks.clib_int = [](u8 v) {
            if (v == 0x21 && hi8(R.EAX) == 0x3D && (lo8(R.EAX) & 3) == 2 &&
                clib_read_string(R.EDX, 299) == "SETUP.CFG") {
                std::vector<u8> block = setup_test_->get_bytes(mxls::GameSetupBlock, mxls::GameSetupBlock_size);
                setup_at_load_(block);
                setup_test_->add_file("SETUP.CFG", std::string(block.begin(), block.end()));
            }
            service(v);
        };
    }

    // The game in Mode X, where every frame shown ends with a page flip:
    // the set-up file picks it at each load.
    void mode_x() {
        setup_file_at_each_load(
            [](std::vector<u8>& file) { file[mxls::saved_display_mode - mxls::GameSetupBlock] = 1; });
    }

    // A text of the game's data at its address, and a file of that name.
    void name_file(u32 at, const std::string& name, const std::string& bytes) {
        put_string(at, name);
        add_file(name, bytes);
    }
    // A data file of the game for the name at a guest address: the name is
    // placed there and the file holds "HDR:" and the name.
    static std::string data_file_name(u32 at) {
        char s[16];
        snprintf(s, sizeof s, "F%05X.DAT", at & 0xFFFFF);
        return s;
    }
    void file_at(u32 at) { name_file(at, data_file_name(at), "HDR:" + data_file_name(at)); }
    // The files the start-up graphics load, by the address of their names,
    // with the buffer each goes to.
    static constexpr std::pair<u32, u32> kStartupFiles[] = {
        {0x4500FC, mxls::WaterFrames},        {0x450311, mxls::SpriteSheet},
        {0x450321, mxls::weapon_icon_sheet},  {0x450331, mxls::BottomPanelPicture},
        {0x450344, mxls::PanelBarPicture},    {0x450357, mxls::TeamBarSheet},
        {0x450368, mxls::Font8x8},            {0x450378, mxls::Font5x6},
        {0x450388, mxls::PanelBackground},    {0x450398, mxls::Font10x10},
        {0x4503AB, mxls::FallingObjectImage}, {0x45016F, mxls::BasePalette},
        {0x4503BB, mxls::BackgroundLayerFar}, {0x4503CC, mxls::BackgroundLayerNear},
    };
    void place_startup_files() {
        for (auto [at, buffer] : kStartupFiles) file_at(at);
    }

    // Lets the real round set-up run from a seed: the generator's sine
    // table, the teams' start energies and the stored-level name pattern.  A
    // landscape that gets as far as its scenery is taken, or refused while
    // `accept_after` counts down; the border colour, set first by every
    // round set-up, records its seed (EBX of its video BIOS request, int 10h
    // AX 1001h) and the landscape name then, after on_round_setup.
    static constexpr u32 kScenery = 0x419B00;  // where every theme's scenery case stands in
    static inline std::vector<u32> seeds;
    static inline std::vector<std::string> names;
    static inline std::function<void()> on_round_setup;
    static inline bool recording_setups_ = false;
    // The library's service calls: round set-ups noted, then the CD's
    // requests recorded and the tap.
    static void service(u8 v) {
        if (recording_setups_ && v == 0x10 && lo16(R.EAX) == 0x1001) {
            if (on_round_setup) on_round_setup();
            seeds.push_back(R.EBX);
            names.push_back(read_name());
        }
        cd_service(v);
    }
    // What the real scene loader reads: its case tables (kind -1, a level
    // from files, takes the level's sets; kinds 0-13 the file cases) and
    // every palette, texture, layer and object file they name.
    void place_scene_files() {
        using namespace landscape_test;
        wr32(mxls::SceneCaseTable, kLevelSceneCase);
        for (u32 i = 0; i < 14; i++) wr32(mxls::SceneCaseTable + 4 * (i + 1), kSceneCases[i].address);
        for (u32 i = 0; i < 6; i++) wr32(mxls::LayerSetCaseTable + 4 * i, kLayerCases[i]);
        for (u32 i = 0; i < 6; i++) file_at(kFarLayerFiles[i]), file_at(kNearLayerFiles[i]);
        for (u32 at : kObjectSheetFiles) file_at(at);
        for (const SceneCase& c : kSceneCases) file_at(c.palette), file_at(c.texture);
    }

    static inline int accept_after = 1 << 30;
    void prepare_round_setup() {
        place_scene_files();
        put_string(mxls::level_name_format, "%s");
        put_string(mxls::level_name_extension, ".LVL");
        for (u32 t = 0; t < 4; t++) wr32(mxls::team_start_energy + 4 * t, 100);
        for (u32 a = 0; a < 360; a++)
            wr32(mxls::SineTableDegrees + 4 * a, (u32)(i32)std::lround(std::sin(a * M_PI / 180.0) * 65536.0));
        add_function(kScenery, spine::stand_in<kScenery>);
        for (u32 t = 0; t < 14; t++) wr32(mxls::SceneryCaseTable + 4 * t, kScenery);
        accept_after = 0;
        S::actions[kScenery] = [] { wr32(mxls::landscape_regenerate, accept_after-- > 0 ? 1 : 0); };
        seeds.clear();
        names.clear();
        recording_setups_ = true;
        g_rt_hooks.clib_int = service;
    }
    static std::string read_name() {
        std::string s;
        for (u32 i = 0; i < 14 && rd8(mxls::LandscapeName + i); i++) s.push_back((char)rd8(mxls::LandscapeName + i));
        return s;
    }
};
