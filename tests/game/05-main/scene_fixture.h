// Fixture of the music, film interlude, scene loading, round set-up and
// name entry tests: the spine fixture with stand-ins for the further
// routines these reach through the address table, a CD whose volume the
// volume stand-ins keep, and helpers that place the game's data (file
// names, tables, texts) and files.
#pragma once

#include <string>
#include <vector>

#include "tests/game/05-main/spine_fixture.h"

class SceneTest : public SpineTest {
protected:
    using S = spine::StandIns;

    static inline u32 cd_volume = 0;
    static inline std::vector<u32> volumes_set;
    static inline std::vector<u32> tracks_played;

    void SetUp() override {
        SpineTest::SetUp();
        for (auto [a, f] : std::initializer_list<std::pair<u32, GuestFn>>{
                 SPINE_STAND_IN(0x402857), SPINE_STAND_IN(0x402904), SPINE_STAND_IN(0x4026F3),
                 SPINE_STAND_IN(0x4029B6), SPINE_STAND_IN(0x4044C0), SPINE_STAND_IN(0x40451C),
                 SPINE_STAND_IN(0x404578), SPINE_STAND_IN(0x4045D4), SPINE_STAND_IN(0x4046E1),
                 SPINE_STAND_IN(0x40870D), SPINE_STAND_IN(0x408AC6), SPINE_STAND_IN(0x4104A0),
                 SPINE_STAND_IN(0x41056C), SPINE_STAND_IN(0x416D38), SPINE_STAND_IN(0x419DD7),
                 SPINE_STAND_IN(0x421F07), SPINE_STAND_IN(0x42B5D4), SPINE_STAND_IN(0x42C2A4),
                 SPINE_STAND_IN(0x42FE04), SPINE_STAND_IN(0x400B94),
                 // What a frame composes besides the world.
                 SPINE_STAND_IN(0x401DC5), SPINE_STAND_IN(0x401FC8), SPINE_STAND_IN(0x4025A1),
                 SPINE_STAND_IN(0x403C99), SPINE_STAND_IN(0x403F55), SPINE_STAND_IN(0x404A32),
                 SPINE_STAND_IN(0x404C24), SPINE_STAND_IN(0x4050FC), SPINE_STAND_IN(0x4051C1),
                 SPINE_STAND_IN(0x40524C), SPINE_STAND_IN(0x410593), SPINE_STAND_IN(0x417F59),
                 SPINE_STAND_IN(0x41E692), SPINE_STAND_IN(0x423793),
                 // The weapon-name mark routine.
                 SPINE_STAND_IN(0x40A21B),
                 // The round clock of the top overlays.
                 SPINE_STAND_IN(0x4176DD),
                 // The upgrade flags of the units in play.
                 SPINE_STAND_IN(0x412122)})
            add_function(a, f);
        // These keep every register but EAX.
        S::clobbers.erase(0x410718);
        S::clobbers.erase(0x42C459);
        cd_volume = 0;
        volumes_set.clear();
        tracks_played.clear();
        S::actions[0x42C459] = [] { R.EAX = cd_volume; };
        S::actions[0x42C425] = [] {
            cd_volume = S::eax_in;
            volumes_set.push_back(S::eax_in);
        };
        S::actions[0x42C2A4] = [] { tracks_played.push_back(S::eax_in); };
        wr32(mxls::team_count, 4);
        put_string(mxls::read_mode, "rb");
        put_string(mxls::packed_magic, "PKD1");
    }

    // A text of the game's data at its address, and a file of that name.
    void name_file(u32 at, const std::string& name, const std::string& bytes) {
        put_string(at, name);
        add_file(name, bytes);
    }
    // Calls fn with distinct values in the registers it keeps (the others,
    // its arguments among them, stay as the test set them) and checks them
    // afterwards.
    void call_keeping(GuestFn fn, bool ebx, bool ecx, bool edx, bool esi, bool edi, bool ebp) {
        if (ebx) R.EBX = 0xB0B0B0B0;
        if (ecx) R.ECX = 0xC0C0C0C0;
        if (edx) R.EDX = 0xD0D0D0D0;
        if (esi) R.ESI = 0x51515151;
        if (edi) R.EDI = 0xD1D1D1D1;
        if (ebp) R.EBP = 0xBBBBBBBB;
        const u32 esp = R.ESP;
        call_guest(fn);
        EXPECT_EQ(R.ESP, esp);
        if (ebx) {
            EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        }
        if (ecx) {
            EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        }
        if (edx) {
            EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
        }
        if (esi) {
            EXPECT_EQ(R.ESI, 0x51515151u);
        }
        if (edi) {
            EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        }
        if (ebp) {
            EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        }
    }
    static std::vector<u32> calls_of(u32 a) {
        std::vector<u32> v;
        for (u32 x : S::trace)
            if (x == a) v.push_back(x);
        return v;
    }
};
