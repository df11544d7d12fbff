#!/usr/bin/env bash
# What Trevn costs the game's frame: builds what it needs, then runs the game double's
# benchmark campaign (a day every frame, eu4.exe --bench) under Wine, drawing with Direct3D 9
# in a window, once per game folder:
#   (a) no loader; (b) the loader and trevn-game; (c) all standard plugins, the panel closed;
#   (d) the panel open; (e) the script profiler profiling;
# and, for what single parts cost, the loader without plugins, the loader with trevn-game and
# trevn-overlay, (c) with a mod's map mode shown (its legend open, its colours painted each
# month from the mod's rule file), and (c) without each standard plugin but trevn-game in turn
# (every other one builds on it), so that each plugin's share of (c) shows: what its detours
# and the subscribers of trevn-game's events cost the frame. Each day runs the script
# profiler's script blocks, profiled or not.
# The loader and the standard plugins come from the manager's package, installed by
# trevn_install. For each it prints the median and 99th percentile of the frame, of the day
# tick, of the frame's hooked calls (its time inside the calls Trevn can detour, without
# Direct3D's software rendering and the window's messages, whose time varies far more than
# Trevn's work) and of its game calls (the hooked calls without EndScene and the polled keys,
# which go into Wine and follow the machine's load) and of its frame detours (the game's frame
# function without its own body: the game plugin's frame work with the subscribers of the
# events it publishes), then what each adds to the one it builds on and the goals; last, what
# a mod's map modes cost the main thread for 100, 1,000 and 10,000 mods.
# The configurations run in turn, BENCH_ROUNDS times (default 3), so the machine's load
# varies less between them; each figure is the median of the rounds' figures.
# BENCH_FRAMES (default 1000) sets the frames timed. Give the machine's load with the figures.
# BENCH_PAUSE (default 10) sets the double's pause after each frame in ms, as a game's frame
# leaves the processor to other work; with 0 the frames run back to back, so the code they
# run stays in the processor's caches: the difference is what coming back to cold caches costs.
# BENCH_BEFORE names a folder with another build's version.dll and trevn folder (a package as
# trevn_install leaves it, for example a copy taken before a change), and that build's game
# double eu4.exe where the double's code changed since: the loader alone, with
# trevn-game, with all standard plugins and without the script profiler then also run from it,
# in the same rounds, so that a change is measured against what it changes under one load.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$here/build}"
source "$here/scripts/one-run.sh"
frames="${BENCH_FRAMES:-1000}"
pause="${BENCH_PAUSE:-10}"
rounds="${BENCH_ROUNDS:-3}"
bash "$here/scripts/build.sh" frame_benchmark map_playset_benchmark
export WINEPREFIX="$BUILD_DIR/wineprefix" WINEDEBUG=-all
bash "$here/scripts/wine-prefix.sh" "$WINEPREFIX"

work="$BUILD_DIR/benchmark"
rm -rf "$work"
mkdir -p "$work"
win() { local path="${1//\//\\}"; echo "Z:$path"; }

# The game folder with everything the package installs, and the sample user folder (its mod
# carries the map's rule files).
full="$work/all"
mkdir -p "$full"
cp "$BUILD_DIR/standin/eu4.exe" "$full/"
"$BUILD_DIR/wine-run.sh" "$BUILD_DIR/tools/trevn_install.exe" "$(win "$full")" </dev/null >"$work/install.txt"
user="$work/user"
cp -r "$here/samples/user" "$user"
printf '%s\n' "$(win "$user")" >"$full/userdir.txt"
standard=$(cd "$full/trevn/plugins" && ls -d */ | tr -d / | tr '\n' ' ')
echo "Standard plugins in the package: $standard"

before="${BENCH_BEFORE:-}"
if [ -n "$before" ]; then
    [ -f "$before/version.dll" ] && [ -d "$before/trevn/plugins" ] ||
        { echo "BENCH_BEFORE=$before holds no version.dll and trevn/plugins"; exit 1; }
    full_before="$work/all-before"
    cp -r "$full" "$full_before"
    rm -rf "$full_before/version.dll" "$full_before/trevn"
    cp -r "$before/version.dll" "$before/trevn" "$full_before/"
    # The game double of the build before, where it is given: the symbol files of that
    # build's plugins match its code, not this build's double, and would skip the plugins.
    if [ -f "$before/eu4.exe" ]; then cp "$before/eu4.exe" "$full_before/"; fi
    rm -f "$full_before/trevn/trevn.log" "$full_before/trevn/trevn.prev.log"
fi

# A copy of the full folder (FROM, default $full) with only some plugins (none: no loader at
# all).
folder_with() {
    local name=$1 plugin
    shift
    local folder="$work/$name"
    cp -r "${FROM:-$full}" "$folder"
    if [ "$1" = none ]; then
        rm -rf "$folder/version.dll" "$folder/trevn"
        return
    fi
    for plugin in $standard; do
        case " $* " in
        *" $plugin "*) ;;
        *) rm -rf "$folder/trevn/plugins/$plugin" ;;
        esac
    done
}
folder_with none none
folder_with loader ""
folder_with game trevn-game
folder_with overlay trevn-game trevn-overlay
profiler=""
[ -d "$full/trevn/plugins/trevn-script-profiler" ] && profiler=trevn-script-profiler
if [ -n "$profiler" ]; then
    folder_with "no-profiler" ${standard/trevn-script-profiler/}
fi
# What each standard plugin costs: all of them without that one (the script profiler's is
# no-profiler). Every other plugin depends on trevn-game, whose own cost is (b) over the loader.
others=""
for left_out in $standard; do
    case $left_out in trevn-game | trevn-script-profiler) continue ;; esac
    folder_with "without-$left_out" ${standard/$left_out /}
    others="$others $left_out"
done
if [ -n "$before" ]; then
    FROM="$full_before" folder_with loader-before ""
    FROM="$full_before" folder_with game-before trevn-game
    [ -n "$profiler" ] && FROM="$full_before" folder_with "no-profiler-before" ${standard/trevn-script-profiler/}
fi

source "$here/scripts/wine-session.sh"

# Runs the benchmark in a folder: the folder's name, the round, then environment assignments
# and options of the double. Leaves its output in <folder>.<round>.txt and its timings in
# <folder>.<round>.timings.
bench() {
    local name=$1 round=$2
    shift 2
    local environment=() options=()
    for item in "$@"; do
        if [[ $item =~ ^[A-Z_][A-Z0-9_]*= ]]; then environment+=("$item"); else options+=("$item"); fi
    done
    local out="$work/$name.$round"
    # The start's notices go after a second, before the timed frames begin, and the player has
    # answered the overlay's question about new releases (no): with the panel closed, nothing
    # of the overlay shows.
    (cd "$work/$name" && env WINEDLLOVERRIDES="version=n,b" \
        TREVN_TREVN_OVERLAY_NOTIFICATION_SECONDS=1 TREVN_TREVN_OVERLAY_RELEASE_CHECK=off \
        "${environment[@]}" \
        "$BUILD_DIR/wine-run.sh" eu4.exe --script benchmark --bench "$frames" --frame-pause "$pause" --render \
        "-userdir=$(win "$user")" "${options[@]}" </dev/null >"$out.txt" 2>&1) || true
    tr -d '\r' <"$out.txt" | sed -n 's/^standin: timings: //p' >"$out.timings"
    if ! grep -q "^frame $frames " "$out.timings"; then
        echo "$name (round $round): the double timed no $frames frames; its output ends:"
        tail -n 5 "$out.txt"
        return 1
    fi
    if [ "$name" != none ] && ! grep -q "eu4.exe SHA-256" "$work/$name/trevn/trevn.log"; then
        echo "$name (round $round): the loader's main phase did not end; see $work/$name/trevn/trevn.log"
        return 1
    fi
}

# A figure of a configuration over its rounds: the median of the rounds' values of
# `stat` (median or p99) of `what` ("frame", "day tick", "hooked calls" or "game calls").
figure() {
    local name=$1 what=$2 stat=$3
    cat "$work/$name".*.timings | awk -v what="$what" -v stat="$stat" '
        { name = $1; for (i = 2; i <= NF && $i !~ /^[0-9]+$/; ++i) name = name " " $i }
        name == what { for (i = 1; i <= NF; ++i) if ($i == stat) print $(i + 1) }' |
        sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "" }'
}

# The configurations: name, label, then environment assignments and options.
cp -r "$work/all" "$work/map"
cp -r "$work/all" "$work/panel"
configurations=(none loader game overlay all)
[ -n "$profiler" ] && configurations+=(no-profiler)
if [ -n "$before" ]; then
    configurations+=(loader-before game-before all-before)
    [ -n "$profiler" ] && configurations+=(no-profiler-before)
fi
for plugin in $others; do configurations+=("without-$plugin"); done
configurations+=(map panel)
if [ -n "$profiler" ]; then
    cp -r "$work/all" "$work/profiling"
    # Profiling from the start: the control file holds its command before the game starts.
    printf '1 start\n' >"$work/profiling/profiler-control.txt"
    configurations+=(profiling)
fi
declare -A label=(
    [none]="(a) no loader"
    [loader]="    the loader alone (no plugin)"
    [game]="(b) the loader and trevn-game"
    [overlay]="    trevn-game and trevn-overlay"
    [all]="(c) all standard plugins, panel closed"
    [no-profiler]="    (c) without trevn-script-profiler"
    [map]="    (c) with a mod's map mode and legend"
    [panel]="(d) all standard plugins, panel open"
    [profiling]="(e) the script profiler profiling"
    [loader-before]="    before: the loader alone"
    [game-before]="    before: the loader and trevn-game"
    [all-before]="    before: all standard plugins"
    [no-profiler-before]="    before: without trevn-script-profiler"
)
# What each configuration builds on.
declare -A base=([loader]=none [game]=loader [overlay]=game [all]=loader [no-profiler]=all
    [map]=all [panel]=all [profiling]=all [loader-before]=none [game-before]=loader-before
    [all-before]=loader-before [no-profiler-before]=all-before)
for plugin in $others; do
    label[without-$plugin]="    (c) without $plugin"
    base[without-$plugin]=all
done
run_configuration() {
    local name=$1 round=$2
    case $name in
    map) bench map "$round" --plugin-map-mode ;;
    # The panel key at frame 100, once the overlay has found the game's device; its picture
    # at frame 190, before the timed frames.
    panel) bench panel "$round" --keys 100=Ctrl+Shift+F12 --shot "190=$(win "$work/panel-open.png")" ;;
    profiling) bench profiling "$round" \
        "TREVN_SCRIPT_PROFILER_CONTROL=$(win "$work/profiling/profiler-control.txt")" ;;
    *) bench "$name" "$round" ;;
    esac
}

echo "Load of the machine before (1, 5, 15 minutes):$(cut -d' ' -f1-3 /proc/loadavg | sed 's/^/ /') on $(nproc) cores"
for round in $(seq "$rounds"); do
    for name in "${configurations[@]}"; do run_configuration "$name" "$round"; done
done

echo
echo "The game double, $frames frames of its campaign (a day every frame), median of $rounds rounds, in us:"
printf '%-40s  %17s  %17s  %17s  %17s  %17s\n' "" "frame" "day tick" "hooked calls" "game calls" \
    "frame detours"
printf '%-40s  %8s %8s  %8s %8s  %8s %8s  %8s %8s  %8s %8s\n' "" median p99 median p99 median p99 \
    median p99 median p99
for name in "${configurations[@]}"; do
    printf '%-40s' "${label[$name]}"
    for what in "frame" "day tick" "hooked calls" "game calls" "frame detours"; do
        printf '  %8.1f %8.1f' "$(figure "$name" "$what" median)" "$(figure "$name" "$what" p99)"
    done
    echo
done

echo
echo "What each adds to the one it builds on (medians; frame / hooked calls / game calls / frame detours), in us:"
for name in "${configurations[@]}"; do
    [ -n "${base[$name]:-}" ] || continue
    b=${base[$name]}
    awk -v f1="$(figure "$name" frame median)" -v f0="$(figure "$b" frame median)" \
        -v h1="$(figure "$name" "hooked calls" median)" -v h0="$(figure "$b" "hooked calls" median)" \
        -v g1="$(figure "$name" "game calls" median)" -v g0="$(figure "$b" "game calls" median)" \
        -v d1="$(figure "$name" "frame detours" median)" -v d0="$(figure "$b" "frame detours" median)" \
        -v label="$(echo "${label[$name]}" | sed 's/^ *//')" -v over="$(echo "${label[$b]}" | sed 's/^ *//')" \
        'BEGIN { printf "  %-38s %+8.1f / %+7.1f / %+6.1f / %+6.1f  over %s\n", label, f1 - f0, h1 - h0, g1 - g0, d1 - d0, over }'
done

echo
hooked() { figure "$1" "hooked calls" median; }
game() { figure "$1" "game calls" median; }
# Each plugin's share of (c): what leaving it out takes off. The frame detours are the part
# inside the game's frame function (trevn-game's frame work and the subscribers of its
# events); the rest of the game calls are the plugin's detours on other game functions.
echo "What each standard plugin adds idle (medians of game calls / of them the frame detours), in us per frame:"
printf '  %-24s %+6.1f / %+6.1f  ((b) over the loader alone)\n' trevn-game \
    "$(awk -v a="$(game game)" -v b="$(game loader)" 'BEGIN { print a - b }')" \
    "$(awk -v a="$(figure game "frame detours" median)" -v b="$(figure loader "frame detours" median)" 'BEGIN { print a - b }')"
for plugin in $others ${profiler:+$profiler}; do
    without="without-$plugin"
    [ "$plugin" = "$profiler" ] && without=no-profiler
    note=""
    [ "$plugin" = trevn-overlay ] && note=" (with trevn-inspector, which needs it)"
    printf '  %-24s %+6.1f / %+6.1f  ((c) over (c) without it)%s\n' "$plugin" \
        "$(awk -v a="$(game all)" -v b="$(game "$without")" 'BEGIN { print a - b }')" \
        "$(awk -v a="$(figure all "frame detours" median)" -v b="$(figure "$without" "frame detours" median)" 'BEGIN { print a - b }')" \
        "$note"
done

echo
# The goals, on the hooked calls (the frame's differences carry the renderer's noise) and on
# the game calls (without the calls into Wine).
awk -v l="$(hooked loader)" -v b="$(hooked game)" -v o="$(hooked overlay)" -v c="$(hooked all)" \
    -v n="$([ -n "$profiler" ] && hooked no-profiler)" \
    -v gl="$(game loader)" -v gb="$(game game)" -v go="$(game overlay)" -v gc="$(game all)" \
    -v gn="$([ -n "$profiler" ] && game no-profiler)" \
    -v t="$(figure all "day tick" median)" -v e="$([ -n "$profiler" ] && figure profiling "day tick" median)" 'BEGIN {
    printf "Goals (medians of hooked calls / game calls, in us per frame):\n"
    printf "  all standard plugins idle add %.1f / %.1f to the loader alone (goal: game calls at most 10)\n", c - l, gc - gl
    printf "  trevn-game adds %.1f / %.1f to the loader alone (goal: game calls at most 3)\n", b - l, gb - gl
    printf "  trevn-overlay, its panel closed, adds %.1f / %.1f to trevn-game (goal: at most 10)\n", o - b, go - gb
    if (n != "") printf "  the idle script profiler adds %.1f / %.1f (goal: game calls at most 1, nothing measurable)\n", c - n, gc - gn
    if (e != "") printf "  profiling makes the day tick %.2fx, %.1f us against %.1f (goal: at most 1.5x)\n", e / t, e, t }'
[ -n "$profiler" ] || echo "  (e) not available: trevn-script-profiler is not in the package"
if [ -n "$before" ]; then
    awk -v l="$(hooked loader-before)" -v b="$(hooked game-before)" -v c="$(hooked all-before)" \
        -v n="$([ -n "$profiler" ] && hooked no-profiler-before)" \
        -v gl="$(game loader-before)" -v gb="$(game game-before)" -v gc="$(game all-before)" \
        -v gn="$([ -n "$profiler" ] && game no-profiler-before)" 'BEGIN {
        printf "The same of BENCH_BEFORE'"'"'s build, in the same rounds:\n"
        printf "  all standard plugins idle add %.1f / %.1f to its loader alone\n", c - l, gc - gl
        printf "  trevn-game adds %.1f / %.1f to its loader alone\n", b - l, gb - gl
        if (n != "") printf "  the idle script profiler adds %.1f / %.1f\n", c - n, gc - gn }'
fi
echo
# trevn-map's own work for mods' map modes, over a world of the real game's 4,941 provinces
# answered from plain arrays: the ready handler, the frames until the modes register, a
# shown mode's month, and a month whose rule file was edited, for 100, 1,000 and 10,000 mods.
"$BUILD_DIR/wine-run.sh" "$BUILD_DIR/plugins/trevn-map/map_playset_benchmark.exe" </dev/null
echo "Load of the machine after (1, 5, 15 minutes):$(cut -d' ' -f1-3 /proc/loadavg | sed 's/^/ /') on $(nproc) cores"
