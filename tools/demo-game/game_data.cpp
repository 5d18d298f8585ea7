#include "tools/demo-game/demo_game.h"

namespace demo {

void place_game_data(Image& mxls) {}

}  // namespace demo
