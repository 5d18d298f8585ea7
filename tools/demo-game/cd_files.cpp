#include "tools/demo-game/demo_game.h"

namespace demo {

void write_cd_files(Folder& cd) {}

}  // namespace demo
