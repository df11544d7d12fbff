#!/usr/bin/env bash
# Sets up and builds everything, then runs the system's main job as far as it is built: a
# sample game folder with the stand-in eu4.exe (the game double), into which trevn_install
# installs the manager's package (version.dll, trevn.toml, the documents) and then the
# sample plugins' zip of sample-hello, beside the built sample trevn.toml, the standard
# plugins (all of those the package carries) and the other sample plugins; started under Wine
# with the sample user folder (one enabled mod carrying a plugin), once with the feature
# plugins' windows on (build/game-screens/windows.png, the five feature windows beside the
# start's notices), once with the script profiler's window
# opened from the overlay's panel and measuring (profiler.png), once with a crash and once
# normally;
# then prints what the game said, the loader's log and the game's error.log; then photographs
# TrevnManager's pages for that game folder, in English, in Japanese and (its Catalog page) in
# Simplified Chinese. The normal start draws with Direct3D 9 in a window, keeps pictures of
# the overlay's badge in the main menu, build/game-screens/badge.png, and of its start
# notices, build/game-screens/notices.png, opens the overlay's panel with its key and keeps a
# picture of it, build/game-screens/panel.png.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$here/build}"
source "$here/scripts/one-run.sh"
bash "$here/scripts/build.sh"
export WINEPREFIX="$BUILD_DIR/wineprefix" WINEDEBUG=-all
bash "$here/scripts/wine-prefix.sh" "$WINEPREFIX"

# The game folder lies where Steam puts the game, on the Wine prefix's C: drive; build/sample-game
# leads to it.
source "$here/scripts/sample-game.sh"
link="$BUILD_DIR/sample-game"
lay_out_sample_game "Program Files (x86)/Steam/steamapps/common/Europa Universalis IV" "$link" \
    "$BUILD_DIR/sample-user"
# What the starts below write in the folders (logs, crash reports) is the main command's too:
# each start goes through sample_game_start, which records just that, so that a rerun makes
# afresh the folders no one changed since and keeps those in which anything else appeared.

# The game's window and TrevnManager draw with Direct3D on a private X server.
source "$here/scripts/private-display.sh"
# Wine has no Chinese, Japanese and Korean faces of Windows: scripts/wine-prefix.sh puts Noto
# Sans CJK in for all four scripts under their names.

game_shots="$BUILD_DIR/game-screens"
rm -rf "$game_shots"
mkdir -p "$game_shots"
# Runs a start of the game double (the command given), its output into a file; the start's exit
# status. The wineserver kills a program that has not left half a second after its ExitProcess
# (status 137), and on a busy machine the end of Direct3D's drawing under Wine can take longer:
# a start whose double had said "exit" had done its work, and its status is then the double's
# own (1 when a line it awaited never came, else 0).
#   run_double <output file> <command...>
run_double() {
    local output="$1" status=0
    shift
    "$@" </dev/null >"$output" || status=$?
    if [ "$status" = 137 ] && [ "$(tr -d '\r' <"$output" | tail -n 1)" = "standin: exit" ]; then
        echo "(Wine killed the game double as it left, after it said exit: its work was done.)" >&2
        status=0
        ! tr -d '\r' <"$output" | grep -q "^standin: the loader's log never showed" || status=1
    fi
    return "$status"
}
# Runs a start of the game (the command given) with the window places probe, a test build of the
# overlay (plugins/trevn-overlay/tests/game/window_places_probe.cpp), in place of the installed
# overlay, and puts the installed one back after it; the double's output goes to a file. The
# probe plays the player's steps given (the panel key, a click on a box of the panel's list or a
# window's button, each once what it needs is drawn with nothing in front of it and given again
# when it did not take), whatever the frames' pace, and tells the game when to take each
# picture: NAME=FILE, the probe's picture NAME kept as FILE. Unless the steps end the start
# ("done"), it then waits until every window has come and held still, the inspector with the
# rows of a province among them, for the picture beside-notices, closes the notices one by one
# and makes the file the start ends with (--until-file). A picture missing fails the start,
# named with the step the probe waited for and what the double said of its wait.
#   with_places_probe <output file> <shots, a Windows path> <steps> <NAME=FILE>... -- <command...>
with_places_probe() {
    local output="$1" shots="$2" steps="$3"
    shift 3
    local pictures=() awaited=()
    while [ "$1" != "--" ]; do
        pictures+=("${1#*=}")
        awaited+=(--shot-when "$shots-${1%%=*}=${1#*=}")
        shift
    done
    shift
    local dll="$game/trevn/plugins/trevn-overlay/trevn_overlay.dll"
    local probe="$BUILD_DIR/test-plugins/window-places-probe/trevn-overlay/trevn_overlay.dll"
    cp "$dll" "$dll.installed"
    cp "$probe" "$dll"
    local status=0
    TREVN_PLACES_PROBE_SHOTS="$shots-" TREVN_PLACES_PROBE_DONE="$shots-done" \
        TREVN_PLACES_PROBE_INPUT="$shots-input" TREVN_PLACES_PROBE_PLAY="$steps" \
        run_double "$output" "$@" --mouse-when "$shots-input" "${awaited[@]}" \
        --until-file "$shots-done" || status=$?
    mv "$dll.installed" "$dll"
    local picture missing=""
    for picture in "${pictures[@]}"; do
        picture="${picture#Z:}"
        picture="${picture//\\//}"
        [ -f "$picture" ] || missing="$missing $picture"
    done
    if [ "$status" != 0 ] || [ -n "$missing" ]; then
        echo "The start did not keep every picture (exit code $status; missing:${missing:- none})." >&2
        echo "The probe's steps in trevn/trevn.log, the last one the step that did not come:" >&2
        sed -e 's/\r$//' "$game/trevn/trevn.log" | grep -a "window places probe: " >&2 || true
        echo "What the game double said of its wait ($output):" >&2
        tr -d '\r' <"$output" | grep -a "standin: .*\(never\|gave up\|input: waits\)" >&2 || true
        status=1
    fi
    return "$status"
}
# A start of the campaign the frame benchmark plays (a mod's map mode shown, Stockholm's
# province view open, a day every frame) with every feature plugin's window turned on from the
# environment: the map legend, script errors, the inspector and the model reload window. The
# script profiler's window has no such setting: as a player opens it once those windows have
# come, the inspector's province rows read, and held still, the overlay's panel opens with its
# key, "Script profiler" is checked in its list of panels once the box is drawn with nothing in
# front of it, and the panel key closes the panel again. Once the five windows have
# come and held still, the inspector's province rows read, the probe has them kept in a picture
# beside the start's notices (the notices stay until closed, however slowly the frames come).
# It comes first: the starts below leave the logs the manager shows.
echo "Running eu4.exe --script benchmark with the feature plugins' windows on:"
(cd "$game" && WINEDLLOVERRIDES="version=n,b" TREVN_TREVN_LOG_THROTTLE_PANEL=1 \
    TREVN_TREVN_INSPECTOR_WINDOW=1 TREVN_TREVN_MODEL_RELOAD_WINDOW=1 \
    TREVN_TREVN_OVERLAY_NOTIFICATION_SECONDS=0 sample_game_start "$link" "$user" -- \
    with_places_probe "$game_shots/windows.txt" "Z:${game_shots//\//\\}\\windows" \
    "settle; panel; tick trevn-script-profiler; panel" \
    "beside-notices=Z:${game_shots//\//\\}\\windows.png" -- \
    "$BUILD_DIR/wine-run.sh" eu4.exe --script benchmark --plugin-map-mode --frames 40 \
    "-userdir=Z:${user//\//\\}" --render)
echo "The feature plugins' windows in the game: $(ls -l "$game_shots/windows.png")"
echo
# The script profiler's window has no such setting: the same start, notices off, and as a
# player opens it: the overlay's panel opens with its key, "Script profiler" is checked in its
# list of panels, and the panel key closes the panel. The window's "Measure 30 days" is pressed
# once it is drawn in the campaign with nothing in front of it; the game plays a day a frame, and
# once the measurement is over (the button back) and the window has held still, the window with
# the measurement's lists is kept in a picture.
echo "Running eu4.exe --script benchmark with the script profiler measuring:"
(cd "$game" && WINEDLLOVERRIDES="version=n,b" TREVN_TREVN_OVERLAY_NOTIFICATIONS=0 \
    sample_game_start "$link" "$user" -- \
    with_places_probe "$game_shots/profiler.txt" "Z:${game_shots//\//\\}\\profiler" \
    "panel; tick trevn-script-profiler; panel; press trevn-script-profiler Measure 30 days;"\
" until trevn-script-profiler Measure 30 days; picture measured; done" \
    "measured=Z:${game_shots//\//\\}\\profiler.png" -- \
    "$BUILD_DIR/wine-run.sh" eu4.exe --script benchmark --plugin-map-mode --frames 40 \
    "-userdir=Z:${user//\//\\}" --render)
echo "The script profiler's window after measuring 30 days: $(ls -l "$game_shots/profiler.png")"
echo
# The same start with the overlay in Traditional Chinese (its setting `language`, from the
# environment) and a copy of the sample user folder whose mod is named in Chinese: once the
# windows have come and held still, the overlay's panel opened with its key and the script
# profiler checked in its list, kept with the notice
# that names the mod whose plugin waits for approval once the places held still; the panel
# closed, and the probe has the five feature windows kept beside the notices once they have
# come and held still.
zh_user="$BUILD_DIR/sample-user-zh-hant"
keep_aside_sample_folders "$zh_user" "$zh_user" "Traditional Chinese user folder"
cp -r "$here/samples/user" "$zh_user"
sed -i 's/^name="Sample mod"/name="龍騰示範模組"/' "$zh_user/mod/sample_mod.mod" \
    "$zh_user/mod/sample_mod/descriptor.mod"
record_sample_folder "$zh_user"
mkdir -p "$game_shots/zh-Hant"
echo "Running eu4.exe --script benchmark with the overlay in Traditional Chinese:"
(cd "$game" && WINEDLLOVERRIDES="version=n,b" TREVN_TREVN_OVERLAY_LANGUAGE=zh_hant \
    TREVN_TREVN_LOG_THROTTLE_PANEL=1 TREVN_TREVN_INSPECTOR_WINDOW=1 \
    TREVN_TREVN_MODEL_RELOAD_WINDOW=1 TREVN_TREVN_OVERLAY_NOTIFICATION_SECONDS=0 \
    sample_game_start "$link" "$zh_user" -- \
    with_places_probe "$game_shots/zh-Hant/windows.txt" "Z:${game_shots//\//\\}\\zh-Hant\\windows" \
    "settle; panel; tick trevn-script-profiler; picture panel; panel" \
    "panel=Z:${game_shots//\//\\}\\zh-Hant\\panel.png" \
    "beside-notices=Z:${game_shots//\//\\}\\zh-Hant\\windows.png" -- \
    "$BUILD_DIR/wine-run.sh" eu4.exe --script benchmark --plugin-map-mode --frames 40 \
    "-userdir=Z:${zh_user//\//\\}" --render)
echo "The panel and a notice in Traditional Chinese: $(ls -l "$game_shots/zh-Hant/panel.png")"
echo "The feature plugins' windows beside the notices in Traditional Chinese: $(ls -l "$game_shots/zh-Hant/windows.png")"
grep -a "glyphs asked for by texts\|no font has a glyph" "$game/trevn/trevn.log" || true
echo
# Then a start that crashes, so that the manager's Crashes page has the loader's report of it
# (trevn/crashes) and its Log page the start before (trevn.prev.log).
echo "Running $game_win\\eu4.exe --crash under Wine (a start that crashes):"
(cd "$game" && WINEDLLOVERRIDES="version=n,b" sample_game_start "$link" "$user" -- \
    "$BUILD_DIR/wine-run.sh" eu4.exe --crash "-userdir=Z:${user//\//\\}" </dev/null 2>/dev/null) || true
echo "trevn/crashes: $(ls "$game/trevn/crashes" 2>/dev/null | tr '\n' ' ')"
echo
echo "Running $game_win\\eu4.exe -userdir=Z:$user under Wine:"
# Wine prefers the version.dll beside the game to its own only when told so. Z: is the
# Linux root in every Wine prefix. The stand-in game plays its default script in 40 frames
# (the main menu, a campaign, ironman, a save loaded, the main menu again; then a campaign
# with its days, a war, events waiting, the played country switched, out of sync, a save of
# another campaign, and a campaign out of sync from its start) and runs on until
# the loader has checked eu4.exe, the last thing it does after loading the main-phase
# plugins; then it quits. It draws each frame with Direct3D 9 in its window; at frame 16 the
# overlay's badge in the main menu is kept in a picture, at frame 18 the
# overlay's notices of this start are kept in a picture, at frame 20 the player presses the
# overlay's panel key, and at frame 26 the picture of the frame is kept.
# The log throttle's script-errors panel is on (its setting `panel`, from the environment).
(cd "$game" && WINEDLLOVERRIDES="version=n,b" TREVN_TREVN_LOG_THROTTLE_PANEL=1 \
    sample_game_start "$link" "$user" -- run_double "$game_shots/game.txt" \
    "$BUILD_DIR/wine-run.sh" eu4.exe --frames 40 --until "eu4.exe SHA-256" \
    "-userdir=Z:${user//\//\\}" --render --keys 20=Ctrl+Shift+F12 \
    --shot "16=Z:${game_shots//\//\\}\\badge.png" \
    --shot "18=Z:${game_shots//\//\\}\\notices.png" \
    --shot "26=Z:${game_shots//\//\\}\\panel.png") || { cat "$game_shots/game.txt"; exit 1; }
cat "$game_shots/game.txt"
echo "The overlay's badge in the main menu: $(ls -l "$game_shots/badge.png")"
echo "The overlay's notices at the start: $(ls -l "$game_shots/notices.png")"
echo "The overlay's panel in the game: $(ls -l "$game_shots/panel.png")"
echo
echo "trevn/trevn.log:"
# The log is UTF-8 with a byte-order mark and CR LF line ends.
sed -e '1s/^\xEF\xBB\xBF//' -e 's/\r$//' "$game/trevn/trevn.log"
# The game's own error log, as the standard plugin trevn-log-throttle left it: the burst of
# the default script written ten times, then counted and reported.
echo
echo "$user/logs/error.log:"
cat "$user/logs/error.log"

# TrevnManager draws its pages with Direct3D 11.
shots="$BUILD_DIR/manager-screens"
rm -rf "$shots"
# Photographs the pages into a folder: the language ("" for the player's own) and options.
photograph() {
  local folder=$1 language=$2
  shift 2
  local args=(--game "$game_win" --screenshot "Z:${folder//\//\\}")
  [ -n "$language" ] && args+=(--lang "$language")
  local code=0
  "$BUILD_DIR/wine-run.sh" "$BUILD_DIR/bin/TrevnManager.exe" "${args[@]}" "$@" \
      </dev/null >/dev/null 2>&1 || code=$?
  echo "exit code $code; files in $folder:"
  ls "$folder"
}
echo
echo "TrevnManager.exe --game \"$game_win\" --screenshot Z:$shots --select sample-from-mod:"
photograph "$shots" "" --select sample-from-mod
# The Plugins page again in a window tall enough for every group of the list, the standard
# plugins' opened by selecting one of them: the eight with their modules and settings.
echo
echo "TrevnManager.exe --game \"$game_win\" --screenshot Z:$shots/standard --tab Plugins --select trevn-overlay --height 1300:"
photograph "$shots/standard" "" --tab Plugins --select trevn-overlay --height 1300
echo
echo "TrevnManager.exe --game \"$game_win\" --screenshot Z:$shots/ja --lang ja --select trevn-game:"
photograph "$shots/ja" ja --select trevn-game
echo
echo "TrevnManager.exe --game \"$game_win\" --screenshot Z:$shots/zh-Hans --lang zh-Hans --tab Catalog:"
photograph "$shots/zh-Hans" zh-Hans --tab Catalog
# The plan dialog a repair of the sample game folder would show, over the Trevn page.
echo
echo "TrevnManager.exe --game \"$game_win\" --screenshot Z:$shots --tab Trevn --dialog repair:"
photograph "$shots" "" --tab Trevn --dialog repair
