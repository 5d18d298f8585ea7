#include "tools/demo-game/game_data.h"
namespace demo::game_data {
void place_devices(Image& image, Spare& spare) { (void)image; (void)spare; }
}
