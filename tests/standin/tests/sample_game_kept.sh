#!/usr/bin/env bash
# No rerun of the main command's layout deletes what a reader put in the sample game and its
# user folder: a setting changed in trevn/trevn.toml as the players' guide shows, a plugin
# copied into trevn/plugins/ as the plugin authors' guide does, a file of the user folder, also
# while a start of the main command is under way. A folder that holds more than the layout (or
# the main command's starts) made is kept whole, byte for byte, under a name of its own that
# the output gives, and stays so through the reruns after it; a folder that holds just what was
# made is made afresh, and so is nothing kept of it. The game folder it lays out is the known
# one again each time.
#
#   sample_game_kept.sh <source root> <build folder> <work folder>
set -euo pipefail
source "$(dirname "$0")/sample_game_test.sh" "$@"
# Beside the main command's game folder and those of the other tests, as Steam puts the game.
folder="Program Files (x86)/Steam/steamapps/common/Europa Universalis IV (kept)"
rm -rf "$WINEPREFIX/drive_c/$folder"
trap 'rm -rf "$work" "$WINEPREFIX/drive_c/$folder"' EXIT

lay_out() {
    lay_out_sample_game "$folder" "$work/sample-game" "$work/sample-user" >"$work/$1.txt" 2>&1 ||
        { cat "$work/$1.txt"; fail "$1: the sample game could not be laid out"; }
    cat "$work/$1.txt"
}
# The folder the output of a layout names for <what> ("game folder", "user folder"); empty
# when it names none.
kept_as() {
    sed -n "s/^  $2: //p" "$work/$1.txt"
}
# The copies kept so far, one a line.
kept_copies() {
    (cd "$work" && ls -d sample-game.* sample-user.* 2>/dev/null || true)
}
# The main command's layout is the known one: the trevn.toml as laid out, no reader's plugin.
laid_out_afresh() {
    cmp "$laid_out_toml" "$work/sample-game/trevn/trevn.toml" ||
        fail "$1: the game folder holds a changed trevn.toml"
    [ ! -e "$work/sample-game/trevn/plugins/my-plugin" ] ||
        fail "$1: the game folder holds the reader's plugin"
}

# A copy a layout of an earlier version kept, one run back: the reader's, as any kept copy.
mkdir -p "$work/sample-game.previous/trevn"
printf 'enabled = false\n' >"$work/sample-game.previous/trevn/trevn.toml"
cp -r "$work/sample-game.previous" "$work/reader-previous"

lay_out first
laid_out_toml="$work/laid-out-trevn.toml"
cp "$work/sample-game/trevn/trevn.toml" "$laid_out_toml"
# The reader's work: Trevn turned off, a plugin of his own copied in, a mod's name changed.
printf '\nenabled = false\n' >>"$work/sample-game/trevn/trevn.toml"
mkdir -p "$work/reader/my-plugin"
printf 'id = "my-plugin"\nname = "My plugin"\nversion = "1.0.0"\napi = 2\n' \
    >"$work/reader/my-plugin/plugin.toml"
head -c 3000 /dev/urandom >"$work/reader/my-plugin/my_plugin.dll"
cp -r "$work/reader/my-plugin" "$work/sample-game/trevn/plugins/"
sed -i 's/^name=.*/name="My mod"/' "$work/sample-user/mod/sample_mod.mod"
cp "$work/sample-game/trevn/trevn.toml" "$work/reader/trevn.toml"
cp "$work/sample-user/mod/sample_mod.mod" "$work/reader/sample_mod.mod"

lay_out second
kept_game="$(kept_as second "game folder")"
kept_user="$(kept_as second "user folder")"
[ -n "$kept_game" ] || fail "the rerun did not say where it kept the game folder"
[ -n "$kept_user" ] || fail "the rerun did not say where it kept the user folder"
cmp "$work/reader/trevn.toml" "$kept_game/trevn/trevn.toml" ||
    fail "the trevn.toml the reader changed is not in $kept_game as he left it"
diff -r "$work/reader/my-plugin" "$kept_game/trevn/plugins/my-plugin" ||
    fail "the plugin the reader copied in is not in $kept_game as he left it"
cmp "$work/reader/sample_mod.mod" "$kept_user/mod/sample_mod.mod" ||
    fail "the reader's mod file is not in $kept_user as he left it"
laid_out_afresh second
# What the first rerun kept, whole, to compare with after the reruns that follow.
cp -a "$kept_game" "$work/first-kept-game"
cp -a "$kept_user" "$work/first-kept-user"

# The reader works on in the user folder alone: a save of his.
mkdir -p "$work/sample-user/save games"
printf 'EU4txt\nname="my campaign"\n' >"$work/sample-user/save games/my campaign.eu4"

lay_out third
diff -r "$work/first-kept-game" "$kept_game" >&2 ||
    fail "the game folder the first rerun kept ($kept_game) is not as it was after the third layout"
diff -r "$work/first-kept-user" "$kept_user" >&2 ||
    fail "the user folder the first rerun kept ($kept_user) is not as it was after the third layout"
grep -qxF "  $kept_game" "$work/third.txt" ||
    fail "the third layout did not name $kept_game among the copies kept before"
[ -z "$(kept_as third "game folder")" ] ||
    fail "the third layout kept a game folder that held just what the second made"
second_kept_user="$(kept_as third "user folder")"
[ -n "$second_kept_user" ] && [ "$second_kept_user" != "$kept_user" ] ||
    fail "the third layout did not keep the user folder with the reader's save under a name of its own"
cmp <(printf 'EU4txt\nname="my campaign"\n') "$second_kept_user/save games/my campaign.eu4" ||
    fail "the reader's save is not in $second_kept_user as he left it"
laid_out_afresh third

# Starts of the sample game's double as the main command's (scripts/run.sh) go, through
# sample_game_start, which records what they wrote: a start's output goes to $work/<name>.txt.
# A start that has not ended after 170 s fails the test.
#   start <name> <double's arguments...>
start() {
    local name=$1 code=0
    shift
    sample_game_start "$work/sample-game" "$work/sample-user" -- \
        env WINEDLLOVERRIDES=version=n,b timeout 170 "$build/wine-run.sh" \
        "$work/sample-game/eu4.exe" "-userdir=Z:${work//\//\\}\\sample-user" "$@" \
        </dev/null >"$work/$name.txt" 2>&1 || code=$?
    [ "$code" != 124 ] || { cat "$work/$name.txt"; fail "$name: the start did not end within 170 s"; }
}

# What the main command's starts write (the loader's log and the one before, a crash report,
# the game's logs) is recorded as each ends: a rerun then keeps nothing more.
start plain --frames 3
start crash --frames 3 --crash
[ -n "$(ls "$work/sample-game/trevn/crashes")" ] || fail "the start with --crash left no report"
[ -f "$work/sample-user/logs/error.log" ] || fail "the starts left no error.log"
copies="$(kept_copies)"

lay_out fourth
[ "$(kept_copies)" = "$copies" ] ||
    fail "the fourth layout kept folders that held just what the main command made: $(kept_copies)"
grep -qxF "The game folder and the user folder held just what the run before made: made afresh." \
    "$work/fourth.txt" || fail "the fourth layout did not say it made both folders afresh"
diff -r "$work/first-kept-game" "$kept_game" >&2 ||
    fail "the game folder the first rerun kept ($kept_game) is not as it was after the fourth layout"
diff -r "$work/first-kept-user" "$kept_user" >&2 ||
    fail "the user folder the first rerun kept ($kept_user) is not as it was after the fourth layout"
diff -r "$work/reader-previous" "$work/sample-game.previous" >&2 ||
    fail "the copy an earlier version kept is not as it was"
laid_out_afresh fourth

# The reader works in the folders while a run is under way: once a start has begun, he copies
# his plugin into the game folder and puts a save in the user folder; the start then ends, and
# the run goes on with another. Neither start takes his files for its own: the next rerun
# keeps both folders whole, his files in them.
go="$work/reader-done"
#   reader_during_start <command of the start...>
reader_during_start() {
    "$@" &
    local double=$! waited=0
    until grep -qa "\[trevn\]" "$work/sample-game/trevn/trevn.log" 2>/dev/null; do
        if ! kill -0 "$double" 2>/dev/null || [ "$waited" = 1700 ]; then
            kill "$double" 2>/dev/null || true
            cat "$work/during.txt"
            fail "during: the start's log did not begin within 170 s or before the start ended"
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    cp -r "$work/reader/my-plugin" "$work/sample-game/trevn/plugins/"
    mkdir -p "$work/sample-user/save games"
    printf 'EU4txt\nname="a campaign during the run"\n' >"$work/sample-user/save games/during.eu4"
    : >"$go"
    wait "$double"
}
sample_game_start "$work/sample-game" "$work/sample-user" -- reader_during_start \
    env WINEDLLOVERRIDES=version=n,b timeout 170 "$build/wine-run.sh" \
    "$work/sample-game/eu4.exe" "-userdir=Z:${work//\//\\}\\sample-user" --frames 3 \
    --until-file "Z:${go//\//\\}" </dev/null >"$work/during.txt" 2>&1 ||
    { cat "$work/during.txt"; fail "during: the start failed"; }
start after --frames 3

lay_out fifth
during_game="$(kept_as fifth "game folder")"
during_user="$(kept_as fifth "user folder")"
[ -n "$during_game" ] || fail "the rerun deleted the game folder the reader copied his plugin into"
[ -n "$during_user" ] || fail "the rerun deleted the user folder the reader put his save in"
diff -r "$work/reader/my-plugin" "$during_game/trevn/plugins/my-plugin" ||
    fail "the plugin the reader copied in during the run is not in $during_game as he left it"
cmp <(printf 'EU4txt\nname="a campaign during the run"\n') "$during_user/save games/during.eu4" ||
    fail "the save the reader made during the run is not in $during_user as he left it"
laid_out_afresh fifth
echo "four reruns kept the reader's folders where they said, his work during a run among them," \
    "and made the others afresh"
