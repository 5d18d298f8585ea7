#!/bin/bash
# The whole program's processor share while the guest mostly waits for its
# clock: the intro films, the title menu and rounds of the self-running demo,
# on the generated game folder, headless or with a window.
#
#   tools/idle-cpu.sh [--window] [build folder] [seconds]
#
# The build folder (default build) must hold moxel64 and demo-game/ (cmake
# --build <folder> --target moxel64 demo-game).  The program runs for the
# given seconds (default 120) with SDL's dummy video and audio drivers and
# the intro films.  With --window it draws into its window of 960 x 720
# instead, on an X server of its own (Xvfb through xvfb-run, on the first
# free display from XVFB_FIRST, 99 by default, with no window manager), and
# the window's size and the renderer it is drawn by (from the log: on Xvfb,
# Mesa's software OpenGL) are printed before the figures.  Every second the
# processor time of the whole process (all its threads, user and system,
# from /proc/PID/stat) is read, and the
# log (level 2) tells what was on screen: a film while the film player runs,
# the menu once the game has started, a round of the demo once the game has
# shown the interlude film that leads into it (and the rounds after).  A
# second counts only when the same part ran from its start to its end and no
# file was opened in it (loading is left out).  For each part the mean share
# of one core over its seconds is printed, with the lowest and highest
# second, and the mean share of the game thread (the guest, the emulated PC
# and the frames it hands over) within it.  EACH_SECOND=1 prints every
# second on standard error.  On a busy machine a process that spins gets less
# than it asks for: measure on an idle one.
set -e
window=
if [ "$1" = --window ]; then
    window=1
    shift
fi
build=$(cd "${1:-build}" && pwd)
seconds=${2:-120}
[ -x "$build/moxel64" ] && [ -d "$build/demo-game" ] || {
    echo "$build needs moxel64 and demo-game/ (cmake --build $build --target moxel64 demo-game)" >&2
    exit 1
}
video=dummy
if [ -n "$window" ]; then
    video=x11
    # A screen on which the window opens at 960 x 720 (three times 320 x 240).
    [ -n "$MOXEL64_IDLE_XVFB" ] || MOXEL64_IDLE_XVFB=1 exec xvfb-run -a -n "${XVFB_FIRST:-99}" \
        -s "-screen 0 1440x900x24" "$0" --window "$build" "$seconds"
fi
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
cp "$build/moxel64" "$dir/moxel64"  # its settings file goes beside it
# Its user folder recorded in the run's folder (0700), not the user's registry.
HOME=$dir XDG_RUNTIME_DIR=$dir SDL_VIDEODRIVER=$video SDL_AUDIODRIVER=dummy "$dir/moxel64" --game-dir "$build/demo-game" \
    --user-dir "$dir/user" --log "$dir/log.txt" --verbose 2 >/dev/null 2>&1 &
pid=$!
hz=$(getconf CLK_TCK)

# Processor ticks of the whole process and of its game thread: the thread
# other than the main thread that bears the process's name (SDL's threads
# and those of the OpenGL implementation have names of their own).
cpu_ticks() {
    local all game=0 t name main
    all=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)
    read -r main < "/proc/$pid/comm" 2>/dev/null || main=moxel64
    for t in /proc/$pid/task/*; do
        [ "${t##*/}" = "$pid" ] && continue
        read -r name < "$t/comm" 2>/dev/null || continue
        [ "$name" = "$main" ] && game=$((game + $(awk '{print $14 + $15}' "$t/stat" 2>/dev/null || echo 0)))
    done
    echo "$all $game"
}
# What the log says is running, and how many files have been opened.
part() {
    awk '/^run C:\\BIN\\MXLS/ {game = 1}
         /^run D:\\FMV\\PLAY/ {film = 1; if (game) demo = 1}
         /PLAY\.EXE exited/ {film = 0}
         /dos open / {opened++}
         END {print (film ? "film" : demo ? "round" : game ? "menu" : "start"), opened + 0}' "$dir/log.txt" 2>/dev/null ||
        echo "start 0"
}

read -r part0 opened0 < <(part)
read -r t0 g0 < <(cpu_ticks)
w0=$(date +%s.%N)
samples=""
for ((i = 0; i < seconds; i++)); do
    sleep 1
    kill -0 "$pid" 2>/dev/null || { echo "moxel64 ended early; its log:" >&2; tail -20 "$dir/log.txt" >&2; exit 1; }
    read -r part1 opened1 < <(part)
    read -r t1 g1 < <(cpu_ticks)
    w1=$(date +%s.%N)
    if [ "$part0" = "$part1" ] && [ "$opened0" = "$opened1" ] && [ "$part1" != start ]; then
        samples+="$part1 $((t1 - t0)) $((g1 - g0)) $w0 $w1"$'\n'
    fi
    [ -z "$EACH_SECOND" ] || awk -v s="$w0 $w1" -v p="$part0 -> $part1" -v t=$((t1 - t0)) -v g=$((g1 - g0)) -v hz="$hz" \
        'BEGIN {split(s, w, " "); d = w[2] - w[1]; printf "%.1f s: %s, %.0f%% (game thread %.0f%%)\n", d, p, 100 * t / hz / d, 100 * g / hz / d}' >&2
    part0=$part1; opened0=$opened1; t0=$t1; g0=$g1; w0=$w1
done

if [ -n "$window" ]; then
    # The title goes on while the mouse is captured ("... – Ctrl+F10 releases the mouse").
    win=$(xwininfo -root -children | awk '/"Moxel Deluxe 64bit/ {print $1; exit}')
    size=$(xwininfo -id "$win" 2>/dev/null | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w " x " h}')
    echo "window $size under Xvfb; $(grep -m1 '^renderer: ' "$dir/log.txt" || echo 'renderer: not in the log')"
fi
printf '%s' "$samples" | awk -v hz="$hz" '
    NF == 5 {
        cpu = 100 * $2 / hz / ($5 - $4)
        n[$1]++; sum[$1] += cpu; game[$1] += 100 * $3 / hz / ($5 - $4)
        if (!($1 in lo) || cpu < lo[$1]) lo[$1] = cpu
        if (!($1 in hi) || cpu > hi[$1]) hi[$1] = cpu
    }
    END {
        split("film menu round", order, " ")
        for (i = 1; i <= 3; i++) {
            p = order[i]
            if (!(p in n)) { printf "%s: no whole second\n", p; continue }
            printf "%s: %.1f%% of one core (%.0f-%.0f%% over %d seconds; the game thread %.1f%%)\n",
                   p, sum[p] / n[p], lo[p], hi[p], n[p], game[p] / n[p]
        }
    }'
