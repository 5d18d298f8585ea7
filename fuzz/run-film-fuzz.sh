#!/bin/sh
# Runs the film engine's fuzz target for 600 seconds (or the seconds given)
# from the seed films of fuzz/seeds.sh in the player's layout: 32 x 16 key
# frames of 8 x 8 fills, with and without 11,025 Hz sound.
exec "$(dirname "$0")/run-fuzz.sh" fuzz_film "${1:-600}" -max_len=65536 -timeout=10
