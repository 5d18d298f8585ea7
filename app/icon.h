// The program's icon, drawn in code so that the window and the installed
// icon files show the same picture at any size.
#pragma once

#include <cstdint>
#include <vector>

// The icon as size x size pixels, 4 bytes each (red, green, blue, alpha),
// rows from the top.
std::vector<uint8_t> app_icon_rgba(int size);
