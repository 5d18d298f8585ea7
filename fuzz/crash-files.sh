#!/bin/sh
# After a fuzz run: names the files that libFuzzer wrote with the artifact
# prefix PREFIX (its -artifact_prefix: a folder ending in "/", or a folder
# and the start of the file names) for an input that crashed, leaked, timed
# out or ran out of memory since the file STAMP was made, and fails when
# there is any.
#
#   fuzz/crash-files.sh PREFIX STAMP
set -e
prefix=$1
stamp=$2
# libFuzzer writes PREFIXcrash-<SHA-1> and the like: the prefix up to its
# last "/" is the folder (none: the current one), the rest starts the names.
folder=$(dirname -- "${prefix}x")
start=$(basename -- "${prefix}x")
start=${start%x}
found=$(find "$folder" -maxdepth 1 -type f -newer "$stamp" \
    \( -name "${start}crash-*" -o -name "${start}fork-crash-*" -o -name "${start}leak-*" \
    -o -name "${start}timeout-*" -o -name "${start}oom-*" \) | sort)
[ -z "$found" ] && exit 0
echo "inputs that failed in this run:" >&2
echo "$found" >&2
exit 1
