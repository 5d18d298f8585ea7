#!/bin/sh
# Builds moxel64 and the generated game folder and starts the program on it;
# arguments are passed to the program.  The folder is test data of this
# project's own making in the shapes the program reads, not the game.
set -e
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
cmake --build build --target moxel64 demo-game -j"$(nproc)"
exec build/moxel64 --game-dir build/demo-game --user-dir build/demo-game-user "$@"
