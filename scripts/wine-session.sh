# Sourced after one-run.sh, with WINEPREFIX set: a private X server for this run
# (private-display.sh), this prefix's wineserver kept for the whole run, so that each program
# starts in a fraction of a second, and Wine's background services started now, so that no
# test pays for their start. (A process Wine starts for a program never holds the caller's
# output: the build's wine-run.sh hands programs files, not the caller's pipes.) All end when
# the sourcing script exits.
source "$(dirname "${BASH_SOURCE[0]}")/private-display.sh"
/usr/lib/wine/wineserver -p
/usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true

# Holds Wine's desktop open for the whole run (tests/standin/desktop_keeper.cpp, which must be
# built). Closed between two programs, it is made again inside the next one: that program
# takes a second longer, and a program that meets the desktop while it closes can hang. The
# keeper ends with the wineserver.
hold_wine_desktop() {
    /usr/lib/wine/wine64 "$BUILD_DIR/standin/desktop_keeper.exe" </dev/null >/dev/null 2>&1 &
}
