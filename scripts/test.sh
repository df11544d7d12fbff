#!/usr/bin/env bash
# Sets up, builds, and runs every test under Wine. Extra arguments go to ctest
# (for example -R Manifest).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$here/build}"
bash "$here/scripts/build.sh"
export WINEPREFIX="$BUILD_DIR/wineprefix" WINEDEBUG=-all
bash "$here/scripts/wine-prefix.sh" "$WINEPREFIX"
# A warm wineserver makes each test program start in a fraction of a second.
/usr/lib/wine/wineserver -k 2>/dev/null || true
# The manager's window tests draw with Direct3D 11, which needs an X server: a private one for
# this run. The wineserver starts after it, since one started without a display keeps the
# prefix without one.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1600x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$display_file")"
rm -f "$display_file"
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true' EXIT
/usr/lib/wine/wineserver -p
# Start Wine's background services now, detached from any pipe: otherwise the first test
# program's services inherit ctest's output pipe and its read never ends.
/usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
cd "$BUILD_DIR"
# A Wine process can fail to start on a loaded machine; a real failure fails twice.
ctest --output-on-failure -j"$(nproc)" --repeat until-pass:2 "$@"
