# Sourced with BUILD_DIR set, before building: one run at a time per build folder. Each run
# ends its Wine prefix's wineserver when it starts and when it ends, which kills the Wine
# processes of any other run in the same folder (a game double ending with status 137), and
# two builds at once write the same files. So a second run waits for the first; a hold left by
# a run that no longer exists is taken over. at_exit adds a step to run when the script exits,
# the last added first, so that sourced scripts do not replace each other's traps.
exit_steps=()
at_exit() {
    exit_steps=("$1" "${exit_steps[@]}")
    trap 'for step in "${exit_steps[@]}"; do eval "$step"; done' EXIT
}
hold="$BUILD_DIR/.run-hold"
mkdir -p "$BUILD_DIR"
said_waiting=""
until mkdir "$hold" 2>/dev/null; do
    holder="$(cat "$hold/pid" 2>/dev/null || true)"
    if [ -n "$holder" ] && ! kill -0 "$holder" 2>/dev/null; then
        rm -rf "$hold"
        continue
    fi
    if [ -z "$said_waiting" ]; then
        echo "Another run is using $BUILD_DIR${holder:+ (process $holder)}: waiting for it to end."
        said_waiting=1
    fi
    sleep 1
done
echo "$$" >"$hold/pid"
at_exit 'rm -rf "$hold"'
