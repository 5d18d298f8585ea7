// The module records of the two translated programs: their entry, stack
// and address tables.
#include "app/launcher.h"
#include "runtime/rt.h"

// Pairs each DOS path with the record from which rt_run_module takes the expected SHA-1, the entry
// and the starting ESP.
extern const FuncEntry mxls_funcs[];
extern const u32 mxls_funcs_count;
extern const FuncEntry play_funcs[];
extern const u32 play_funcs_count;

#ifndef MOXEL64_MXLS_SHA1
#define MOXEL64_MXLS_SHA1 ""
#endif
#ifndef MOXEL64_PLAY_SHA1
#define MOXEL64_PLAY_SHA1 ""
#endif

const ModuleDescriptor mxls_module = {"MXLS.EXE", MOXEL64_MXLS_SHA1, 0x43A564u, 0x671200u, mxls_funcs,
                                      mxls_funcs_count};
// rt_run_module recognises a failed film player by this record's address, so a copy would not
// match.
const ModuleDescriptor play_module = {"PLAY.EXE", MOXEL64_PLAY_SHA1, 0x4126F0u, 0x4311E0u, play_funcs,
                                      play_funcs_count};

// The bound is explicit: another row needs it raised too.
const ModuleMapping MODULES[2] = {
    {"C:\\BIN\\MXLS.EXE", &mxls_module},
    {"D:\\FMV\\PLAY.EXE", &play_module},
};
