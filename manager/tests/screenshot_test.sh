#!/usr/bin/env bash
# Runs TrevnManager.exe under Wine in the display the test run started and checks the PNG
# files it writes of its pages: which files, their size, that they are not blank and that
# the page heading holds text.
# Arguments: the manager, the build's Wine wrapper, a scratch folder, the stand-in eu4.exe, a
# benchmark report as the manager keeps it.
set -uo pipefail
manager="$1"
wine_run="$2"
out="$3"
game_exe="$4"
kept_report="$5"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ -z "${DISPLAY:-}" ]; then
  echo "FAIL: no display: the screenshot tests need the X server scripts/test.sh starts"
  exit 1
fi
# The free fonts under the names of the Windows ones are in place (scripts/wine-prefix.sh).

rm -rf "$out"
mkdir -p "$out/game"
cp "$game_exe" "$out/game/eu4.exe"
winpath() { echo "Z:${1//\//\\}"; }
run() { # folder name, then the manager's arguments; the game folder is the stand-in's
  local name=$1
  shift
  "$wine_run" "$manager" --game "$(winpath "$out/game")" --screenshot "$(winpath "$out/$name")" \
    "$@" </dev/null >/dev/null 2>&1
}
size_of() { identify -format '%wx%h' "$1" 2>/dev/null; }
# The share of bright (text-coloured) pixels in a region WxH+X+Y of a picture.
bright_share() {
  convert "$1" -crop "$2" +repage -colorspace Gray -threshold 50% -format '%[fx:mean]' info: 2>/dev/null
}
check_page() { # file, expected size, heading region
  local file=$1 size=$2 region=$3
  [ -f "$file" ] || { fail "$file was not written"; return; }
  [ "$(size_of "$file")" = "$size" ] || fail "$file is $(size_of "$file"), not $size"
  local spread
  spread=$(convert "$file" -colorspace Gray -format '%[fx:standard_deviation]' info:)
  awk -v s="$spread" 'BEGIN { exit !(s > 0.01) }' || fail "$file is blank"
  local share
  share=$(bright_share "$file" "$region")
  awk -v s="$share" 'BEGIN { exit !(s > 0.005 && s < 0.5) }' || fail "$file has no text in $region ($share)"
}
start=$(date +%s)

# One page asked for: exactly that file.
run one --tab Crashes; code=$?
[ $code = 0 ] || fail "--tab Crashes ended with $code"
[ "$(ls "$out/one")" = "crashes.png" ] || fail "--tab Crashes wrote: $(ls "$out/one" | tr '\n' ' ')"
check_page "$out/one/crashes.png" 1040x720 300x40+210+10

# A dialog asked for: every page, each file named with it.
run plan --dialog Plan; code=$?
[ $code = 0 ] || fail "--dialog Plan ended with $code"
for page in trevn catalog plugins benchmark crashes log about; do
  [ -f "$out/plan/$page-plan.png" ] || fail "$page-plan.png missing"
done
[ "$(ls "$out/plan" | wc -l)" = 7 ] || fail "--dialog Plan wrote $(ls "$out/plan" | wc -l) files"

# An upload answer asked for: every page, the Benchmark page showing it.
run send --dialog send-429-tomorrow; code=$?
[ $code = 0 ] || fail "--dialog send-429-tomorrow ended with $code"
for page in trevn catalog plugins benchmark crashes log about; do
  [ -f "$out/send/$page-send-429-tomorrow.png" ] || fail "$page-send-429-tomorrow.png missing"
done

# Scale and width: the window is the width times the scale by 720 times the scale.
run big --scale 200 --width 800 --tab About; code=$?
[ $code = 0 ] || fail "--scale 200 --width 800 ended with $code"
# 53 font sizes are wider than 1600 pixels at this scale: the narrow sidebar.
check_page "$out/big/about.png" 1600x1440 600x80+130+20

# A page that cannot be written fails the run, and every other page is still written.
mkdir -p "$out/blocked/log.png"
run blocked; code=$?
[ $code = 1 ] || fail "a capture that could not be written ended with $code, not 1"
for page in trevn catalog plugins benchmark crashes about; do
  [ -f "$out/blocked/$page.png" ] || fail "after the failed capture, $page.png missing"
done

# Japanese: the heading is drawn with the program's own font subset.
run ja --lang ja --tab Plugins; code=$?
[ $code = 0 ] || fail "--lang ja ended with $code"
check_page "$out/ja/plugins.png" 1040x720 300x40+210+10

# A kept benchmark report and an upload answer: the report view shows the answer.
mkdir -p "$out/game/trevn/data/trevn/benchmarks"
cp "$kept_report" "$out/game/trevn/data/trevn/benchmarks/2026-01-05T10-00-00.json"
run sent --tab Benchmark --dialog send-201; code=$?
[ $code = 0 ] || fail "--tab Benchmark --dialog send-201 ended with $code"
[ "$(ls "$out/sent")" = "benchmark-send-201.png" ] || fail "send-201 wrote: $(ls "$out/sent" | tr '\n' ' ')"
check_page "$out/sent/benchmark-send-201.png" 1040x720 300x40+210+10

# Screenshot options without a folder: exit code 2 and no window.
"$wine_run" "$manager" --tab Plugins </dev/null >/dev/null 2>&1; code=$?
[ $code = 2 ] || fail "--tab without --screenshot ended with $code, not 2"

echo "screenshot runs took $(( $(date +%s) - start )) s"
if [ $failures = 0 ]; then
  echo "1 passed, 0 failed"
  exit 0
fi
echo "0 passed, 1 failed"
exit 1
