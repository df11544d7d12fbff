# Sourced after one-run.sh: ends this prefix's wineserver and starts a private X server for this run, with
# DISPLAY naming it; both end when the sourcing script exits. Direct3D under Wine needs an
# X server, and the wineserver must start after it, since one started without a display keeps
# the prefix without one. The screen is large enough for the game double's window at 3840 x 2160
# with its title bar: Windows holds a window to the screen's size.
/usr/lib/wine/wineserver -k 2>/dev/null || true
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 3840x2400x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
at_exit '/usr/lib/wine/wineserver -k 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true'
# Xvfb names its display once it listens; a busy machine can take a while.
for _ in $(seq 600); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "Xvfb did not start within 60 s" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"
rm -f "$display_file"
# Direct3D under Wine draws with Mesa's software OpenGL, whose shader cache writes on a thread
# at the lowest priority that exit() waits for. On a busy machine that thread gets no processor
# for longer than the half second the wineserver grants a process whose last Windows thread
# has ended, and the wineserver then kills the program with SIGKILL after its work is done.
export MESA_SHADER_CACHE_DISABLE=true
