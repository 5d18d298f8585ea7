#!/bin/sh
# The long headless demo soak: builds the soak and the generated game folder
# and lets the self-running demo play ROUNDS rounds (200 by default) with no
# display and a virtual clock, printing a line per round and then the rounds,
# turns, shots and game seconds reached and game seconds per processor second.
#
#   tools/demo-soak.sh [--asan] [ROUNDS] [--seed S] [--log FILE] [--intro]
#
# --asan builds with AddressSanitizer and UndefinedBehaviorSanitizer (in
# build-soak-asan); any report ends the run with a failure.
set -e
cd "$(dirname "$0")/.."
if [ "$1" = "--asan" ]; then
    shift
    build=build-soak-asan
    san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$san" -DCMAKE_C_FLAGS="$san" \
        -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
    build=build-soak
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
fi
rounds=200
case "$1" in [0-9]*) rounds=$1; shift ;; esac
cmake --build "$build" --target moxel_demo_soak demo-game -j3
exec "$build/moxel_demo_soak" --game-dir "$build/demo-game" --rounds "$rounds" "$@"
