#!/usr/bin/env bash
# Sets up, builds, and runs every test under Wine. Extra arguments go to ctest
# (for example -R Manifest).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$here/build}"
bash "$here/scripts/build.sh"
export WINEPREFIX="$BUILD_DIR/wineprefix" WINEDEBUG=-all
bash "$here/scripts/wine-prefix.sh" "$WINEPREFIX"
# The manager's window tests draw with Direct3D 11 on a private X server; a warm wineserver
# makes each test program start in a fraction of a second.
source "$here/scripts/private-display.sh"
/usr/lib/wine/wineserver -p
# Start Wine's background services now, detached from any pipe: otherwise the first test
# program's services inherit ctest's output pipe and its read never ends.
/usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
cd "$BUILD_DIR"
# A Wine process can fail to start on a loaded machine; a real failure fails twice.
ctest --output-on-failure -j"$(nproc)" --repeat until-pass:2 "$@"
