// moxel_demo_game: writes the generated game folder.
//
//   moxel_demo_game OUT
#include <cstdio>

#include "tools/demo-game/demo_game.h"

int main(int argc, char** argv) {
    // The program name counts as one argument, so exactly one output path is required; otherwise
    // it returns 2 before building or writing the folder.
    if (argc != 2) {
        fprintf(stderr, "usage: moxel_demo_game OUT\n");
        return 2;
    }
    demo::GameFolder folder = demo::make_game_folder();
    demo::write_game_folder(folder, argv[1]);
    printf("moxel_demo_game: %zu files and %zu on the CD in %s\n", folder.game.files.size(), folder.cd.files.size(),
           argv[1]);
    return 0;
}
