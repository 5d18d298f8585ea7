#!/bin/sh
# After a fuzz run: names the files that libFuzzer wrote into FOLDER (its
# artifact folder) for an input that crashed, leaked, timed out or ran out
# of memory since the file STAMP was made, and fails when there is any.
#
#   fuzz/crash-files.sh FOLDER STAMP
set -e
folder=$1
stamp=$2
found=$(find "$folder" -maxdepth 1 -type f -newer "$stamp" \
    \( -name 'crash-*' -o -name 'fork-crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
[ -z "$found" ] && exit 0
echo "inputs that failed in this run:" >&2
echo "$found" >&2
exit 1
