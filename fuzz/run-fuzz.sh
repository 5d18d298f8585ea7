#!/bin/sh
# Builds one fuzz target with clang and runs it for the seconds given,
# starting from the seed inputs of fuzz/seeds.sh, with any further libFuzzer
# options; new inputs go to build-fuzz/work/TARGET/corpus, crashes beside it
# (or where an -artifact_prefix among the options puts them).  Fails when the
# run failed or wrote a crash file, and names those files:
#
#   fuzz/run-fuzz.sh TARGET SECONDS [OPTION...]
set -e
cd "$(dirname "$0")/.."
target=$1
seconds=$2
shift 2
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMOXEL64_FUZZ=ON -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "$target" -j3
work=build-fuzz/work/$target
fuzz/seeds.sh "$target" "$work/seeds"
mkdir -p "$work/corpus"
# libFuzzer takes the last -artifact_prefix it is given: this script's own,
# or one among the options.
prefix=$work/
for option; do
    case $option in -artifact_prefix=*) prefix=${option#-artifact_prefix=} ;; esac
done
# The targets' scratch folders: a run that crashes leaves its own behind.
rm -rf "$work/tmp"
mkdir -p "$work/tmp"
# Crash files newer than this one were written by this run.
stamp=$work/run-started
touch "$stamp"
status=0
# Debian's libvorbis loses a few small allocations on some damaged streams.
# Undefined behaviour ends the run like any other crash (the build makes it
# fatal too).
TMPDIR="$(pwd)/$work/tmp" LSAN_OPTIONS="suppressions=$(pwd)/fuzz/lsan-suppressions.txt" UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "build-fuzz/$target" -artifact_prefix="$work/" -max_total_time="$seconds" "$@" "$work/corpus" "$work/seeds" ||
    status=$?
# In fork mode (-fork=N) libFuzzer can end with status 0 and no report
# though an input crashed and its crash file was written (a starting input
# that crashes, for one): every such file written during this run fails it.
fuzz/crash-files.sh "$prefix" "$stamp" || exit 1
exit $status
