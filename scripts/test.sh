#!/usr/bin/env bash
# Sets up, builds, and runs every test under Wine, once each (no rerun). Extra arguments go to
# ctest (for example -R Manifest).
#
# bash scripts/test.sh --stress [ctest arguments]: the same run on a busy machine, beside
# TREVN_STRESS_BUSY busy processes (default: as many as the machine has cores); it prints the
# tests that failed with their output, the time it took and the number of busy processes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
stress=0
if [ "${1:-}" = "--stress" ]; then
    stress=1
    shift
    busy_count="${TREVN_STRESS_BUSY:-$(nproc)}"
    if ! [[ "$busy_count" =~ ^[0-9]+$ ]]; then
        echo "TREVN_STRESS_BUSY=$busy_count: expected a number of busy processes" >&2
        exit 2
    fi
fi
export BUILD_DIR="${BUILD_DIR:-$here/build}"
source "$here/scripts/one-run.sh"
bash "$here/scripts/build.sh"
export WINEPREFIX="$BUILD_DIR/wineprefix" WINEDEBUG=-all
bash "$here/scripts/wine-prefix.sh" "$WINEPREFIX"
# The manager's window tests draw with Direct3D 11 on the private X server.
source "$here/scripts/wine-session.sh"
hold_wine_desktop
cd "$BUILD_DIR"
if [ "$stress" = 0 ]; then
    # No rerun: a test that passes only on its second try is a fault to mend.
    ctest --output-on-failure -j"$(nproc)" "$@"
    exit
fi

busy=()
stop_busy() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
}
at_exit stop_busy
for _ in $(seq "$busy_count"); do
    # A core's worth of work each, ended by its own id when the run ends.
    bash -c 'while :; do :; done' &
    busy+=("$!")
done
started="$(date +%s)"
status=0
ctest --output-on-failure -j"$(nproc)" "$@" || status=$?
took="$(( $(date +%s) - started ))"
stop_busy
echo
echo "stress run: ${took} s with ${busy_count} busy processes beside it, no rerun"
failed_list="$BUILD_DIR/Testing/Temporary/LastTestsFailed.log"
if [ "$status" != 0 ] && [ -s "$failed_list" ]; then
    echo "failed:"
    sed 's/^[0-9]*:/  /' "$failed_list"
fi
exit "$status"
