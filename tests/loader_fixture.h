// Test programs for the process runner and program execution: a temporary
// game folder and user folder that drives C: and D: map to, synthetic LE
// executables written there, and module records whose address tables hold
// test functions.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "pc/dos/dos.h"
#include "pc/dos/dos_exec.h"
#include "pc/dpmi/dpmi.h"
#include "pc/vfs/vfs.h"
#include "runtime/loader.h"
#include "tests/guest_fixture.h"
#include "tests/le_writer.h"
#include "tests/test_files.h"

class ProgramTest : public GuestTest {
protected:
    static constexpr u32 kCodeBase = 0x10000;  // loads at 400000h
    static constexpr u32 kDataBase = 0x20000;  // loads at 410000h

    void SetUp() override {
        GuestTest::SetUp();
        VirtualClock::install();
        ASSERT_FALSE(dir_.empty());
        game_dir_ = dir_ + "/game";
        std::filesystem::create_directories(game_dir_);
        vfs_reset();
        ASSERT_TRUE(vfs_set_game_dir(game_dir_.c_str()));
        ASSERT_TRUE(vfs_set_user_dir((dir_ + "/user").c_str()));
        dos_init();
        modules_.clear();
        s_modules = &modules_;
        g_rt_hooks.exec_module = find_module;
        rt_exit_code = 0;
    }
    void TearDown() override {
        g_rt_hooks.exec_module = nullptr;
        s_modules = nullptr;
        dos_close_all();
        vfs_reset();
        GuestTest::TearDown();
    }

    // Host path of a DOS path in the user folder: C: at its top, D: in its
    // CD folder.  Upper-case names, as the DOS path mapping creates them.
    std::string host_of(const std::string& dos) const {
        std::string rel = dos.substr(3);
        for (char& c : rel)
            if (c == '\\') c = '/';
        return dir_ + (dos[0] == 'D' ? "/user/CD/" : "/user/") + rel;
    }
    void write_file(const std::string& dos, const std::vector<u8>& bytes) {
        std::string host = host_of(dos);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        FILE* f = fopen(host.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }

    // A small executable: a code object at 400000h (pattern bytes, and at
    // 400010h a 32-bit fixup to 410020h) and a data object at 410000h.
    static LeWriter small_image(u8 seed = 1) {
        LeWriter w;
        w.page_size = 0x1000;
        w.add_object(kCodeBase, LeWriter::EXEC, 0x1000, {le_pattern_page(0x1000, seed)});
        w.add_object(kDataBase, LeWriter::DATA, 0x2000, {le_pattern_page(0x100, (u8)(seed + 1))});
        w.fixups_of(1) = LeWriter::off32(0x10, 2, 0x20);
        return w;
    }

    // A module record for a program at `dos_path` whose entry is `entry`
    // (at guest address 401000h); programs run through exec find it there.
    ModuleDescriptor* add_module(const std::string& dos_path, GuestFn entry, const char* sha1 = "",
                                 u32 esp = 0x3FF000) {
        Module& m = modules_[dos_path];
        m.name = dos_path.substr(dos_path.rfind('\\') + 1);
        m.table = {{0x401000, entry}};
        m.record = ModuleDescriptor{m.name.c_str(), sha1, 0x401000, esp, m.table.data(), (u32)m.table.size()};
        return &m.record;
    }

    struct Module {
        std::string name;
        std::vector<FuncEntry> table;
        ModuleDescriptor record;
    };
    static const ModuleDescriptor* find_module(const char* canon) {
        auto it = s_modules->find(canon);
        return it == s_modules->end() ? nullptr : &it->second.record;
    }

    TempDir tmp_;
    const std::string& dir_ = tmp_.path;
    std::string game_dir_;
    std::map<std::string, Module> modules_;
    static inline std::map<std::string, Module>* s_modules = nullptr;
};
