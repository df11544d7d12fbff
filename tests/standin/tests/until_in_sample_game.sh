#!/usr/bin/env bash
# The game double's waits for a line or a file that never comes end in the main command's
# sample game, whose sample-early logs at every frame, so that its log never stands still: each
# gives up at its bound after the frames (made short here with --give-up-after), says what it
# missed and why, and exits with 0, as the plugin authors' guide says.
#
#   until_in_sample_game.sh <source root> <build folder> <work folder>
set -euo pipefail
source "$(dirname "$0")/sample_game_test.sh" "$@"
# Beside the main command's game folder and the guide walk's, as Steam puts the game.
lay_out_sample_game "Program Files (x86)/Steam/steamapps/common/Europa Universalis IV (waits)" \
    "$work/sample-game" "$work/sample-user" >"$work/layout.txt" 2>&1 ||
    { cat "$work/layout.txt"; fail "the sample game could not be laid out"; }
trap 'rm -rf "$work" "$game"' EXIT

# Starts the double of the sample game with the arguments, as step 5 of the guide does; its
# output goes to $work/<name>.txt without CRs, its exit code to $code. A start that has not
# ended after 170 s fails the test: the wait it was given never ended.
start() {
    local name=$1
    shift
    code=0
    WINEDLLOVERRIDES=version=n,b timeout 170 "$build/wine-run.sh" "$work/sample-game/eu4.exe" \
        "$@" </dev/null 2>&1 | tr -d '\r' >"$work/$name.txt" || code=${PIPESTATUS[0]}
    cat "$work/$name.txt"
    [ "$code" != 124 ] || fail "$name: the wait did not end within 170 s"
    [ "$code" = 0 ] || fail "$name: exit code $code"
}

said() {
    grep -qxF -- "standin: $2" "$work/$1.txt" || fail "$1: the double did not say: $2"
}

never="$(printf 'Z:%s\\never.txt' "${work//\//\\}")"
start until --frames 10 --until "a line that never comes" --give-up-after 5
said until "the loader's log never showed: a line that never comes"
said until "gave up waiting 5 s after the frames"
# The log grew after the 10 frames: sample-early's line of each frame the wait played.
grep -q "\[sample-early\] frame 11: " "$work/sample-game/trevn/trevn.log" ||
    fail "until: the log did not grow after the frames"

start until-file --frames 10 --until-file "$never" --give-up-after 5
said until-file "the file never came: $never"
said until-file "gave up waiting 5 s after the frames"
echo "the waits in the sample game gave up after the frames"
