#include "tools/demo-game/demo_game.h"

namespace demo {

void write_game_files(Folder& game) {}

}  // namespace demo
