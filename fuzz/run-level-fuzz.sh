#!/bin/sh
# Runs the level set-up's fuzz target for 600 seconds (or the seconds given)
# from the seeds of fuzz/seeds.sh: a level picture with ground and its
# parameter text, a blank picture, an oversize one.
exec "$(dirname "$0")/run-fuzz.sh" fuzz_level "${1:-600}" -timeout=10 -max_len=80000
