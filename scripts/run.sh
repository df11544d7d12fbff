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
lay_out_sample_game "Program Files (x86)/Steam/steamapps/common/Europa Universalis IV" \
    "$BUILD_DIR/sample-game" "$BUILD_DIR/sample-user"

# The game's window and TrevnManager draw with Direct3D on a private X server.
source "$here/scripts/private-display.sh"
# Wine has no Chinese, Japanese and Korean faces of Windows: scripts/wine-prefix.sh puts Noto
# Sans CJK in for all four scripts under their names.

game_shots="$BUILD_DIR/game-screens"
rm -rf "$game_shots"
mkdir -p "$game_shots"
# Runs a start of the game (the command given) with the window places probe, a test build of the
# overlay (plugins/trevn-overlay/tests/game/window_places_probe.cpp), in place of the installed
# overlay, and puts the installed one back after it. The probe tells the game when to take the
# picture <shots>.png of the feature windows: once every window has come and held still, the
# inspector with the rows of a province among them, whatever the frames' pace. It then closes
# the notices one by one and makes the file the start ends with (--until-file).
#   with_places_probe <shots, a Windows path without .png> <command...>
with_places_probe() {
    local shots="$1"
    shift
    local dll="$game/trevn/plugins/trevn-overlay/trevn_overlay.dll"
    local probe="$BUILD_DIR/test-plugins/window-places-probe/trevn-overlay/trevn_overlay.dll"
    cp "$dll" "$dll.installed"
    cp "$probe" "$dll"
    local status=0
    TREVN_PLACES_PROBE_SHOTS="$shots-" TREVN_PLACES_PROBE_DONE="$shots-done" \
        "$@" --shot-when "$shots-beside-notices=$shots.png" --until-file "$shots-done" || status=$?
    mv "$dll.installed" "$dll"
    local picture="${shots#Z:}"
    picture="${picture//\\//}.png"
    if [ "$status" = 0 ] && [ ! -f "$picture" ]; then
        echo "The probe never found the windows in place (see its lines in trevn/trevn.log): no $picture" >&2
        status=1
    fi
    return "$status"
}
# A start of the campaign the frame benchmark plays (a mod's map mode shown, Stockholm's
# province view open, a day every frame) with every feature plugin's window turned on from the
# environment: the map legend, script errors, the inspector and the model reload window. The
# script profiler's window has no such setting: as a player opens it, the overlay's panel opens
# with its key at frame 28 and a click at frame 30 (where the panel's header draws it: move the
# point when the header changes) checks "Script profiler" in its list of panels. The panel key
# closes the panel at frame 38, and once the five windows have come and held still, the
# inspector's province rows read, the probe has them kept in a picture beside the start's
# notices (the notices stay until closed, however slowly the frames come). It comes first: the
# starts below leave the logs the manager shows.
echo "Running eu4.exe --script benchmark with the feature plugins' windows on:"
(cd "$game" && WINEDLLOVERRIDES="version=n,b" TREVN_TREVN_LOG_THROTTLE_PANEL=1 \
    TREVN_TREVN_INSPECTOR_WINDOW=1 TREVN_TREVN_MODEL_RELOAD_WINDOW=1 \
    TREVN_TREVN_OVERLAY_NOTIFICATION_SECONDS=0 \
    with_places_probe "Z:${game_shots//\//\\}\\windows" \
    "$BUILD_DIR/wine-run.sh" eu4.exe --script benchmark --plugin-map-mode --frames 40 "-userdir=Z:${user//\//\\}" \
    --render --keys 28=Ctrl+Shift+F12 --click 30=630,160 --keys 38=Ctrl+Shift+F12 </dev/null \
    >"$game_shots/windows.txt")
echo "The feature plugins' windows in the game: $(ls -l "$game_shots/windows.png")"
echo
# The script profiler's window has no such setting: the same start, notices off, and as a
# player opens it: the overlay's panel opens with its key at frame 28, a click at frame 30
# (where the panel's header draws it: move the point when the header changes) checks "Script
# profiler" in its list of panels, and the panel key closes the panel at frame 34. A click at
# frame 37 presses the window's "Measure 30 days" (where the window first stands: move the
# point when the window changes); the game plays a day a frame, and frame 74 keeps the window
# with the measurement's lists in a picture.
echo "Running eu4.exe --script benchmark with the script profiler measuring:"
(cd "$game" && WINEDLLOVERRIDES="version=n,b" TREVN_TREVN_OVERLAY_NOTIFICATIONS=0 \
    "$BUILD_DIR/wine-run.sh" eu4.exe --script benchmark --plugin-map-mode --frames 76 "-userdir=Z:${user//\//\\}" \
    --render --keys 28=Ctrl+Shift+F12 --click 30=630,160 --keys 34=Ctrl+Shift+F12 \
    --click 37=460,147 --shot "74=Z:${game_shots//\//\\}\\profiler.png" </dev/null \
    >"$game_shots/profiler.txt")
echo "The script profiler's window after measuring 30 days: $(ls -l "$game_shots/profiler.png")"
echo
# The same start with the overlay in Traditional Chinese (its setting `language`, from the
# environment) and a copy of the sample user folder whose mod is named in Chinese: the overlay's
# panel opened with its key at frame 24 and the script profiler checked in its list at frame 26
# (where the Chinese header draws it), kept with the notice that names the mod whose plugin
# waits for approval at frame 34; the panel closed at frame 36, and the probe has the five
# feature windows kept beside the notices once they have come and held still.
zh_user="$BUILD_DIR/sample-user-zh-hant"
rm -rf "$zh_user"
cp -r "$here/samples/user" "$zh_user"
sed -i 's/^name="Sample mod"/name="龍騰示範模組"/' "$zh_user/mod/sample_mod.mod" \
    "$zh_user/mod/sample_mod/descriptor.mod"
mkdir -p "$game_shots/zh-Hant"
echo "Running eu4.exe --script benchmark with the overlay in Traditional Chinese:"
(cd "$game" && WINEDLLOVERRIDES="version=n,b" TREVN_TREVN_OVERLAY_LANGUAGE=zh_hant \
    TREVN_TREVN_LOG_THROTTLE_PANEL=1 TREVN_TREVN_INSPECTOR_WINDOW=1 \
    TREVN_TREVN_MODEL_RELOAD_WINDOW=1 TREVN_TREVN_OVERLAY_NOTIFICATION_SECONDS=0 \
    with_places_probe "Z:${game_shots//\//\\}\\zh-Hant\\windows" \
    "$BUILD_DIR/wine-run.sh" eu4.exe --script benchmark --plugin-map-mode --frames 40 \
    "-userdir=Z:${zh_user//\//\\}" --render --keys 24=Ctrl+Shift+F12 --click 26=590,160 \
    --shot "34=Z:${game_shots//\//\\}\\zh-Hant\\panel.png" --keys 36=Ctrl+Shift+F12 </dev/null \
    >"$game_shots/zh-Hant/windows.txt")
echo "The panel and a notice in Traditional Chinese: $(ls -l "$game_shots/zh-Hant/panel.png")"
echo "The feature plugins' windows beside the notices in Traditional Chinese: $(ls -l "$game_shots/zh-Hant/windows.png")"
grep -a "glyphs asked for by texts\|no font has a glyph" "$game/trevn/trevn.log" || true
echo
# Then a start that crashes, so that the manager's Crashes page has the loader's report of it
# (trevn/crashes) and its Log page the start before (trevn.prev.log).
echo "Running $game_win\\eu4.exe --crash under Wine (a start that crashes):"
(cd "$game" && WINEDLLOVERRIDES="version=n,b" \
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
    "$BUILD_DIR/wine-run.sh" eu4.exe --frames 40 --until "eu4.exe SHA-256" \
    "-userdir=Z:${user//\//\\}" --render --keys 20=Ctrl+Shift+F12 \
    --shot "16=Z:${game_shots//\//\\}\\badge.png" \
    --shot "18=Z:${game_shots//\//\\}\\notices.png" \
    --shot "26=Z:${game_shots//\//\\}\\panel.png" </dev/null)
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
