#!/bin/sh
# Runs the sample-bank fuzz target for 600 seconds (or the seconds given)
# from the seed banks of fuzz/seeds.sh: a bank for the bank load, the same
# for the resampling loader down and up, and a packed file.
exec "$(dirname "$0")/run-fuzz.sh" fuzz_sample_bank "${1:-600}" -max_len=65536 -timeout=10
