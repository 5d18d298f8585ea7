// The settings file "Moxel64.ini": sections of key=value lines.
#pragma once

#include <cstddef>

// Full path of the settings file; empty disables reading and writing.
extern char g_ini[1024];

// Copies the value of key in section (both compared without regard to case)
// into out, cut to size - 1 characters; 1 when found.
int ini_get(const char* section, const char* key, char* out, size_t size);

// Sets key in section to value and rewrites the file atomically.  Returns 1
// when the file was written; 0 when it was left as it was (no path, a value
// or name holding a line break, a file that exists but cannot be read, or a
// failed write).
int ini_set(const char* section, const char* key, const char* value);
