#!/bin/sh
# Runs the CD-track fuzz target for 600 seconds (or the seconds given) from
# the seed tracks of fuzz/seeds.sh, made by oggenc: stereo, mono, another
# rate (as a user's host file) and a chained stream.
exec "$(dirname "$0")/run-fuzz.sh" fuzz_cdtrack "${1:-600}" -max_len=65536 -timeout=20
