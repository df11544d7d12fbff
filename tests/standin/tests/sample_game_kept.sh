#!/usr/bin/env bash
# A rerun of the main command's layout keeps what a reader put in the sample game and its user
# folder where its output says: a setting changed in trevn/trevn.toml as the players' guide
# shows, a plugin copied into trevn/plugins/ as the plugin authors' guide does, and a file of the
# user folder, each byte for byte; and the game folder it lays out is the known one again.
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
kept_game="$(sed -n 's/^  game folder: //p' "$work/second.txt")"
kept_user="$(sed -n 's/^  user folder: //p' "$work/second.txt")"
[ -n "$kept_game" ] || fail "the rerun did not say where it kept the game folder"
[ -n "$kept_user" ] || fail "the rerun did not say where it kept the user folder"
cmp "$work/reader/trevn.toml" "$kept_game/trevn/trevn.toml" ||
    fail "the trevn.toml the reader changed is not in $kept_game as he left it"
diff -r "$work/reader/my-plugin" "$kept_game/trevn/plugins/my-plugin" ||
    fail "the plugin the reader copied in is not in $kept_game as he left it"
cmp "$work/reader/sample_mod.mod" "$kept_user/mod/sample_mod.mod" ||
    fail "the reader's mod file is not in $kept_user as he left it"
# The main command's starts need the known folder: laid out afresh.
cmp "$laid_out_toml" "$work/sample-game/trevn/trevn.toml" ||
    fail "the rerun's game folder holds a changed trevn.toml"
[ ! -e "$work/sample-game/trevn/plugins/my-plugin" ] ||
    fail "the rerun's game folder holds the reader's plugin"
echo "the rerun kept the reader's folders where it said"
