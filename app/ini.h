// The settings file "Moxel64.ini": sections of key=value lines.
#pragma once

#include <cstddef>

// Full path of the settings file; empty disables reading and writing.
extern char g_ini[1024];

// Copies the value of key in section (both compared without regard to case)
// into out, cut to size - 1 characters; 1 when found.
int ini_get(const char* section, const char* key, char* out, size_t size);

// Sets key in section to value and rewrites the file atomically (through a
// symbolic link to the file it names, keeping the file's permissions and a
// byte-order mark in front).  Returns 1 when the file was written; 0 when it
// was left as it was (no path; a name or value that would not read back as
// written, such as one holding a line break, a key holding "=" or a value
// beginning with a blank; a file that exists but cannot be read; a file
// made read-only, which its owner may not write, whoever runs the program;
// or a failed write).  A read-only file and a failed write are said on
// standard error, in the log and with a window in an alert
// (host_save_failed), naming the file, the reason and what to do; a file
// read-only is said once, until it has been written again.
int ini_set(const char* section, const char* key, const char* value);

// Why the settings file cannot be read ("it is larger than 1 MB", "it is a
// folder, not a file"...), or null when it can be or there is none.  A file
// that cannot be read is neither read nor rewritten.
const char* ini_problem();

// Removes the temporary files that rewrites of the settings file left behind
// when their process was killed ("Moxel64.ini.tmp-<pid>-XXXXXX" of
// processes that no longer run).
void ini_remove_stale_temporaries();
