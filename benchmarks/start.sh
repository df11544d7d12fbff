#!/usr/bin/env bash
# What Trevn costs the game's start: builds the start benchmark, the game double, the
# version.dll and the benchmark plugin, then runs trevn_start_benchmark under Wine with a
# private X server, as the frame benchmark has (the double imports Direct3D 9 and the shell,
# as a windowed game does), a wineserver kept for the whole run and Wine's desktop held open
# (scripts/wine-session.sh), so that each start is a process's start and not also a server's
# or a desktop's. The arguments go to the benchmark (default: --runs 7 --plugins 14,1); see
# loader/benchmarks/start_benchmark.cpp.
# Give the machine's load with the figures: it is printed first.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$here/build}"
source "$here/scripts/one-run.sh"
bash "$here/scripts/build.sh" trevn_start_benchmark desktop_keeper
export WINEPREFIX="$BUILD_DIR/wineprefix" WINEDEBUG=-all
bash "$here/scripts/wine-prefix.sh" "$WINEPREFIX"
[ $# -gt 0 ] || set -- --runs 7 --plugins 14,1
echo "Load of the machine before (1, 5, 15 minutes): $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
source "$here/scripts/wine-session.sh"
hold_wine_desktop
/usr/lib/wine/wine64 "$BUILD_DIR/loader/trevn_start_benchmark.exe" "$@"
echo "Load of the machine after: $(cut -d' ' -f1-3 /proc/loadavg)"
