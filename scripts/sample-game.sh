# The sample game folder of the main command (scripts/run.sh), laid out as a player's: sourced
# with BUILD_DIR (a built tree) and WINEPREFIX (its Wine prefix) set, then
#
#   lay_out_sample_game <folder on the prefix's C: drive> <link> <user folder>
#
# makes the folder afresh where Steam puts the game, so that the loader's log, the crash reports
# and the manager's pages name the folder a player's game has, and <link> a symbolic link to it:
# the stand-in eu4.exe (the game double), the user folder (a copy of samples/user whose mod is
# named in Cyrillic) named by userdir.txt, Trevn installed from the manager's package by
# trevn_install, the built sample trevn.toml and sample plugins beside the standard plugins,
# and sample-hello installed from a zip (made beside the user folder). It sets game (the
# folder), game_win (its Windows path) and user.
#
# The guides send the reader to work in these folders (a setting changed in trevn/trevn.toml, a
# plugin copied into trevn/plugins/, approvals, crash reports): what an earlier run left is
# moved aside whole, as it was, to <link>.previous and <user folder>.previous (one run back:
# the copies kept before are replaced), and the output says where.
lay_out_sample_game() {
    local here
    here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    game="$WINEPREFIX/drive_c/$1"
    game_win="C:\\${1//\//\\}"
    user="$3"
    local link="$2"
    keep_aside_sample_game "$link" "$game" "$user"
    mkdir -p "$game"
    ln -s "$game" "$link"
    cp -r "$here/samples/user" "$user"
    # Its mod's plugin as built, in place of the repository's placeholder, so that it loads once
    # the player approves it.
    cp "$BUILD_DIR/samples/user/mod/sample_mod/trevn/sample-from-mod/sample_from_mod.dll" \
        "$user/mod/sample_mod/trevn/sample-from-mod/"
    # The player's copy of the sample mod is named in Cyrillic, as mods often are: the loader's
    # log and the manager's pages show the name as written.
    sed -i 's/^name="Sample mod"/name="Пробный мод"/' "$user/mod/sample_mod.mod" \
        "$user/mod/sample_mod/descriptor.mod"
    cp "$BUILD_DIR/standin/eu4.exe" "$game/"
    # The sample user folder is the game's through userdir.txt beside eu4.exe, as EU4 reads it:
    # the manager finds the player's mods there (the main command's starts name it with
    # -userdir all the same).
    printf 'Z:%s\n' "${user//\//\\}" >"$game/userdir.txt"
    # The loader goes in as the manager installs it, from the package the manager carries; then
    # the samples: their trevn.toml and plugins, sample-hello from a zip, checked and installed
    # as the manager installs a plugin zip.
    echo "Installing Trevn into $game_win:"
    sample_game_install "$game_win"
    local samples="$BUILD_DIR/samples/game/trevn"
    cp "$samples/trevn.toml" "$game/trevn/trevn.toml"
    local plugin name
    for plugin in "$samples/plugins"/*/; do
        name="$(basename "$plugin")"
        [ "$name" = sample-hello ] && continue
        cp -r "$plugin" "$game/trevn/plugins/"
    done
    local zip
    zip="$(dirname "$user")/sample-hello.zip"
    rm -f "$zip"
    (cd "$samples/plugins" && cmake -E tar cf "$zip" --format=zip \
        sample-hello/plugin.toml sample-hello/sample_hello.dll)
    echo
    sample_game_install "$game_win" --zip "Z:${zip//\//\\}"
    echo
}

# Moves what an earlier layout left (the game folder, or a folder in the link's place, and the
# user folder) aside to <link>.previous and <user>.previous, and says so; removes the link.
#   keep_aside_sample_game <link> <game folder> <user folder>
keep_aside_sample_game() {
    local link="$1" folder="$2" user_folder="$3"
    # The link leads to the game folder; a real folder in its place is the reader's own.
    [ -L "$link" ] && rm -f "$link"
    [ -e "$folder" ] || [ ! -e "$link" ] || folder="$link"
    [ -e "$folder" ] || [ -e "$user_folder" ] || return 0
    # rm -rf of a link removes the link, never what it leads to.
    rm -rf "$link.previous" "$user_folder.previous"
    echo "Kept as the run before left them, with what was put in them (the copies kept before"
    echo "are replaced):"
    if [ -e "$folder" ]; then
        mv "$folder" "$link.previous"
        echo "  game folder: $link.previous"
    fi
    if [ -e "$user_folder" ]; then
        mv "$user_folder" "$user_folder.previous"
        echo "  user folder: $user_folder.previous"
    fi
    echo
}

sample_game_install() {
    "$BUILD_DIR/wine-run.sh" "$BUILD_DIR/tools/trevn_install.exe" "$@" </dev/null
}
