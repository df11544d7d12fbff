#!/usr/bin/env bash
# What Trevn costs the game's frame: builds what it needs, then runs the game double's
# benchmark campaign (a day every frame, eu4.exe --bench) under Wine, drawing with Direct3D 9
# in a window, once per game folder:
#   (a) no loader; (b) the loader and trevn-game; (c) all standard plugins, the panel closed;
#   (d) the panel open; (e) the script profiler profiling;
# and, for what single parts cost, the loader without plugins, the loader with trevn-game and
# trevn-overlay, (c) with a mod's map mode shown (its legend open, its colours painted each
# month from the mod's rule file), and, when the script profiler is in the package, (c)
# without it.
# The loader and the standard plugins come from the manager's package, installed by
# trevn_install. Each prints the median and 99th percentile of the frame time, of the day tick
# and of the map's paints, then what each adds to the others. BENCH_FRAMES (default 1000) sets the frames timed.
# Timings on a shared machine vary: compare the figures of one run, and give the load.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$here/build}"
frames="${BENCH_FRAMES:-1000}"
bash "$here/scripts/build.sh" frame_benchmark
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

# A copy of the full folder with only some plugins (none: no loader at all).
folder_with() {
    local name=$1
    shift
    local folder="$work/$name"
    cp -r "$full" "$folder"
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

/usr/lib/wine/wineserver -k 2>/dev/null || true
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1600x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$display_file")"
rm -f "$display_file"
/usr/lib/wine/wineserver -p
/usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true

# Runs the benchmark in a folder: a label, the folder's name, then environment assignments and
# options of the double. Leaves its output in <folder>.txt and its timings in <folder>.timings.
bench() {
    local label=$1 name=$2
    shift 2
    local environment=() options=()
    for item in "$@"; do
        if [[ $item =~ ^[A-Z_][A-Z0-9_]*= ]]; then environment+=("$item"); else options+=("$item"); fi
    done
    # The start's notices go after a second, before the timed frames begin, and the player has
    # answered the overlay's question about new releases (no): with the panel closed, nothing
    # of the overlay shows.
    (cd "$work/$name" && env WINEDLLOVERRIDES="version=n,b" \
        TREVN_TREVN_OVERLAY_NOTIFICATION_SECONDS=1 TREVN_TREVN_OVERLAY_RELEASE_CHECK=off \
        "${environment[@]}" \
        "$BUILD_DIR/wine-run.sh" eu4.exe --script benchmark --bench "$frames" --render \
        "-userdir=$(win "$user")" "${options[@]}" </dev/null >"$work/$name.txt" 2>&1) || true
    tr -d '\r' <"$work/$name.txt" | sed -n 's/^standin: timings: //p' >"$work/$name.timings"
    if ! grep -q "^frame $frames " "$work/$name.timings"; then
        echo "$label: the double timed no $frames frames; its output ends:"
        tail -n 5 "$work/$name.txt"
        return 1
    fi
    if [ "$name" != none ] && ! grep -q "eu4.exe SHA-256" "$work/$name/trevn/trevn.log"; then
        echo "$label: the loader's main phase did not end; see $work/$name/trevn/trevn.log"
        return 1
    fi
    printf '%-44s' "$label"
    for what in "frame" "day tick" "map paint"; do
        awk -v what="$what" '
            { name = $1; if ($2 == "tick" || $2 == "paint") name = $1 " " $2 }
            name == what { for (i = 1; i <= NF; ++i) { if ($i == "median") m = $(i + 1); if ($i == "p99") p = $(i + 1) } }
            END { if (m == "") printf "  %19s", "-"; else printf "  %8.1f %10.1f", m, p }' \
            "$work/$name.timings"
    done
    echo
}

# The median of one figure of a run: "frame", "day tick" or "map paint".
median() {
    awk -v what="$2" '{ name = $1; if ($2 == "tick" || $2 == "paint") name = $1 " " $2 }
        name == what { for (i = 1; i <= NF; ++i) if ($i == "median") print $(i + 1) }' "$work/$1.timings"
}

echo
echo "The game double, $frames frames timed of its campaign (a day every frame), in us:"
printf '%-44s  %8s %10s  %8s %10s  %8s %10s\n' "" "frame" "" "day tick" "" "map paint" ""
printf '%-44s  %8s %10s  %8s %10s  %8s %10s\n' "" median p99 median p99 median p99
bench "(a) no loader" none
bench "    the loader alone (no plugin)" loader
bench "(b) the loader and trevn-game" game
bench "    the loader, trevn-game and trevn-overlay" overlay
bench "(c) all standard plugins, panel closed" all
[ -n "$profiler" ] && bench "    (c) without trevn-script-profiler" no-profiler
# The map's rule-file mode shown: its legend window open, its colours painted each month.
cp -r "$work/all" "$work/map"
bench "    (c) with a mod's map mode and its legend" map --plugin-map-mode
# The panel key at frame 100, once the overlay has found the game's device; its picture at
# frame 190, before the timed frames.
cp -r "$work/all" "$work/panel"
bench "(d) all standard plugins, panel open" panel --keys 100=Ctrl+Shift+F12 \
    --shot "190=$(win "$work/panel-open.png")"
if [ -n "$profiler" ]; then
    cp -r "$work/all" "$work/profiling"
    # Profiling from the start: the control file holds its command before the game starts.
    printf '1 start\n' >"$work/profiling/profiler-control.txt"
    bench "(e) the script profiler profiling" profiling \
        "TREVN_SCRIPT_PROFILER_CONTROL=$(win "$work/profiling/profiler-control.txt")"
else
    echo "(e) not available: trevn-script-profiler is not in the package"
fi

echo
a=$(median none frame) l=$(median loader frame) b=$(median game frame) o=$(median overlay frame)
c=$(median all frame) d=$(median panel frame) m=$(median map frame)
awk -v a="$a" -v l="$l" -v b="$b" -v o="$o" -v c="$c" -v d="$d" -v m="$m" 'BEGIN {
    printf "Differences of the frame medians:\n"
    printf "  the loader alone adds %.1f us per frame to no loader;\n", l - a
    printf "  the loader and trevn-game add %.1f us per frame to no loader;\n", b - a
    printf "  all standard plugins idle add %.1f us per frame to the loader alone (goal: at most 50);\n", c - l
    printf "  trevn-overlay, its panel closed, adds %.1f us per frame to trevn-game (goal: at most 10);\n", o - b
    printf "  the open panel adds %.1f us per frame to the closed one;\n", d - c
    printf "  the map legend of a mod'"'"'s map mode adds %.1f us per frame.\n", m - c }'
if [ -n "$profiler" ]; then
    n=$(median no-profiler frame) e=$(median profiling "day tick") t=$(median all "day tick")
    awk -v c="$c" -v n="$n" -v e="$e" -v t="$t" 'BEGIN {
        printf "The idle script profiler adds %.1f us per frame (goal: nothing measurable).\n", c - n
        printf "Profiling makes the day tick %.2fx (goal: at most 1.5x).\n", e / t }'
fi
echo "Load of the machine (1, 5, 15 minutes):$(cut -d' ' -f1-3 /proc/loadavg | sed 's/^/ /') on $(nproc) cores"
