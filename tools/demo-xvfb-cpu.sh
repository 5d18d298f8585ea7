#!/bin/bash
# The whole program playing the self-running demo on the generated game
# folder under Xvfb, in a 1920 x 1440 window: its CPU share of one core with
# the CRT look off and on, and the share of the software GL renderer's
# threads (Mesa's llvmpipe, which draws the window under Xvfb) within it.
#
#   tools/demo-xvfb-cpu.sh [build folder] [seconds]
#
# The build folder (default build) must hold moxel64 and demo-game/ (the
# target demo-game).  The program starts without the films, the demo begins
# when the menu has been left alone; after SETTLE seconds the process's CPU
# time is read over the given seconds (default 20).
set -e
if [ -z "$MOXEL64_CPU_INNER" ]; then
    build=$(cd "${1:-build}" && pwd)
    [ -x "$build/moxel64" ] && [ -d "$build/demo-game" ] || {
        echo "$build needs moxel64 and demo-game/ (cmake --build $build --target moxel64 demo-game)" >&2
        exit 1
    }
    # A screen large enough that the window opens at 1920 x 1440, on the
    # first free display from XVFB_FIRST (99 by default).
    MOXEL64_CPU_INNER=1 SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
        exec xvfb-run -a -n "${XVFB_FIRST:-99}" -s "-screen 0 2400x1800x24" "$0" "$build" "${2:-20}"
fi
build=$1
seconds=$2
settle=${SETTLE:-25}
hz=$(getconf CLK_TCK)
for crt in off on; do
    dir=$(mktemp -d)
    cp "$build/moxel64" "$dir/moxel64"  # its settings file goes beside it
    HOME=$dir "$dir/moxel64" --game-dir "$build/demo-game" --user-dir "$dir/user" --crt $crt --no-intro \
        --log "$dir/log.txt" &
    pid=$!
    sleep "$settle"
    # The title goes on while the mouse is captured ("... – Ctrl+F10 releases the mouse").
    win=$(xwininfo -root -children | grep '"Moxel Deluxe 64bit' | awk '{print $1}' | head -1)
    size=$(xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w " x " h}')
    ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
    gl_ticks() {
        local sum=0 name
        for t in /proc/$pid/task/*; do
            read -r name < "$t/comm" || continue
            case "$name" in llvmpipe*) sum=$((sum + $(awk '{print $14 + $15}' "$t/stat"))) ;; esac
        done
        echo $sum
    }
    t0=$(ticks); g0=$(gl_ticks); w0=$(date +%s.%N)
    sleep "$seconds"
    t1=$(ticks); g1=$(gl_ticks); w1=$(date +%s.%N)
    awk -v t=$((t1 - t0)) -v g=$((g1 - g0)) -v hz=$hz -v w0=$w0 -v w1=$w1 -v crt=$crt -v size="$size" \
        'BEGIN {s = w1 - w0; printf "CRT %s, window %s: %.0f%% of one core (software GL renderer %.0f%%, the program %.0f%%)\n",
                crt, size, 100 * t / hz / s, 100 * g / hz / s, 100 * (t - g) / hz / s}'
    xdotool key --window "$win" super+q
    wait $pid || true
    rm -rf "$dir"
done
