#!/bin/sh
# Runs the sound-file fuzz target for 600 seconds (or the seconds given) from
# the seed files of fuzz/seeds.sh: a module, a plain and a delta-coded
# sample, a PC-speaker sample and an unknown chunk, with every device up,
# with only the Sound Blaster's mixer and with only the UltraSound's voices.
exec "$(dirname "$0")/run-fuzz.sh" fuzz_sound_file "${1:-600}" -max_len=65536 -timeout=10
