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
# plugin copied into trevn/plugins/, approvals, crash reports), and no rerun deletes his work:
# what a layout makes is recorded as it is made (record_sample_folder), and what the main
# command's starts write as each ends (sample_game_start), nothing else. A folder that holds
# just what was recorded is removed; one that holds anything else is moved aside whole, as it
# was, to a name of its own beside it (<link>.kept-<date and time>, <user folder>.kept-<date
# and time>), and the output says where, and where the copies kept before lie, which no rerun
# touches.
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
    record_sample_folder "$link"
    record_sample_folder "$user"
}

# Sets aside what an earlier layout left (the game folder, or a folder in the link's place, and
# the user folder), and removes the link.
#   keep_aside_sample_game <link> <game folder> <user folder>
keep_aside_sample_game() {
    local link="$1" folder="$2" user_folder="$3"
    # The link leads to the game folder; a real folder in its place is the one to look at.
    [ -L "$link" ] && rm -f "$link"
    [ -e "$folder" ] || [ ! -e "$link" ] || folder="$link"
    keep_aside_sample_folders "$link" "$folder" "game folder" "$user_folder" "$user_folder" \
        "user folder"
}

# Where the record of what was made in the folder named <name> lies: beside it, hidden.
sample_folder_record() {
    echo "$(dirname "$1")/.$(basename "$1").made"
}

# The files the game's starts write in the sample folders, as paths below a folder (find's
# -path patterns): in the game folder the loader's log and the one before, its crash reports
# and its records of a start; in the user folder the game's logs. Only these are taken for a
# start's own; anything else in the folders is the layout's, or a reader's.
sample_start_writes=(
    trevn/trevn.log trevn/trevn.prev.log trevn/crashes "trevn/crashes/*"
    trevn/data/trevn/last-start.toml trevn/data/trevn/last-start.txt
    trevn/data/trevn/build-cache.txt trevn/data/trevn/crash-shown.txt
    trevn/data/trevn/unfinished-starts.txt trevn/data/trevn-overlay
    logs logs/error.log logs/game.log "logs/script_profile_*.csv"
)
# The line of a listing between what the starts do not write and what they write.
sample_writes_line="-- written by the game's starts:"

# What a folder holds, one entry a line in a fixed order: each folder and link by its path (a
# link with its target), each file by its path and the SHA-256 of its bytes; what the game's
# starts write comes last, after sample_writes_line. Given "written", only that last part.
#   sample_folder_listing <folder> [written]
sample_folder_listing() {
    local written=() pattern
    for pattern in "${sample_start_writes[@]}"; do written+=(-o -path "./$pattern"); done
    written=("(" "${written[@]:1}" ")")
    (
        cd "$1" || exit
        if [ "${2:-}" != written ]; then
            sample_entries ! "${written[@]}" && echo "$sample_writes_line" || exit
        fi
        sample_entries "${written[@]}"
    )
}

# The entries below the current folder that pass the find tests given, listed as above.
sample_entries() {
    find . -mindepth 1 ! -type f "$@" -printf '%y %P %l\n' | LC_ALL=C sort &&
        find . -type f "$@" -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum
}

# Records what the folder named <name> holds now (through a link, what it leads to), as made
# by the layout: a rerun removes it only while it holds just that and what the main command's
# starts wrote.
#   record_sample_folder <name>
record_sample_folder() {
    local record
    record="$(sample_folder_record "$1")"
    if [ -d "$1" ] && sample_folder_listing "$1" >"$record.part"; then
        mv "$record.part" "$record"
    else
        # No record: a rerun keeps what is there.
        rm -f "$record.part" "$record"
        return 1
    fi
}

# Runs a start of the game (the command given) on the sample folders named and adds to their
# records what it wrote there: the files the game's starts write (sample_start_writes) as the
# start left them, in a folder whose files of that kind held just what was recorded as the
# start began. Anything else that comes into a folder, during the start or at any other time,
# is never recorded: the next rerun keeps the folder. The command's exit status.
#   sample_game_start <name>... -- <command...>
sample_game_start() {
    local names=() name record recorded=() status=0
    while [ "$1" != "--" ]; do
        names+=("$1")
        shift
    done
    shift
    for name in "${names[@]}"; do
        record="$(sample_folder_record "$name")"
        if [ -f "$record" ] && cmp -s <(sample_record_part after "$record") \
            <(sample_folder_listing "$name" written 2>/dev/null); then
            recorded+=("$name")
        fi
    done
    "$@" || status=$?
    for name in "${recorded[@]}"; do
        record="$(sample_folder_record "$name")"
        if { sample_record_part before "$record" && sample_folder_listing "$name" written; } \
            >"$record.part"; then
            mv "$record.part" "$record"
        else
            rm -f "$record.part" "$record"
        fi
    done
    return "$status"
}

# The part of a record before sample_writes_line (with that line), or after it.
#   sample_record_part before|after <record>
sample_record_part() {
    if [ "$1" = before ]; then
        awk -v line="$sample_writes_line" '{ print } $0 == line { exit }' "$2"
    else
        awk -v line="$sample_writes_line" 'found { print } $0 == line { found = 1 }' "$2"
    fi
}

# Sets aside folders an earlier layout made. For each: <name> (what the record and the kept
# copy are named by), <folder> (the folder itself: the name, or where a link of that name led)
# and <what> (the words for it in the output). A folder that holds just what was recorded under
# its name is removed; anything else there (a folder with no record, a file changed, added or
# removed) moves aside whole to <name>.kept-<date and time>, one date and time for all the
# folders of one call, and the output says where. The copies kept before are left as they are,
# and the output names them.
#   keep_aside_sample_folders <name> <folder> <what> [<name> <folder> <what>]...
keep_aside_sample_folders() {
    local args=("$@") i name folder what record kept
    # One date and time that no kept copy has yet, in case a rerun comes within the same second.
    local base stamp number=1
    base="$(date +%Y-%m-%d-%H%M%S)"
    stamp="$base"
    for ((i = 0; i < ${#args[@]}; i += 3)); do
        if [ -e "${args[i]}.kept-$stamp" ] || [ -L "${args[i]}.kept-$stamp" ]; then
            number=$((number + 1))
            stamp="$base-$number"
            i=-3
        fi
    done
    local before=() removed="" set_aside=()
    for ((i = 0; i < ${#args[@]}; i += 3)); do
        name="${args[i]}" folder="${args[i + 1]}" what="${args[i + 2]}"
        for kept in "$name.previous" "$name.kept-"*; do
            if [ -e "$kept" ] || [ -L "$kept" ]; then before+=("$kept"); fi
        done
        record="$(sample_folder_record "$name")"
        if [ -e "$folder" ] || [ -L "$folder" ]; then
            if [ -d "$folder" ] && [ -f "$record" ] &&
                cmp -s "$record" <(sample_folder_listing "$folder" 2>/dev/null); then
                # rm -rf of a link removes the link, never what it leads to.
                rm -rf "$folder"
                removed="${removed:+$removed and }the $what"
            else
                mv "$folder" "$name.kept-$stamp"
                set_aside+=("  $what: $name.kept-$stamp")
            fi
        fi
        rm -f "$record"
    done
    if [ -n "$removed" ]; then
        echo "${removed^} held just what the run before made: made afresh."
    fi
    if [ ${#set_aside[@]} -gt 0 ]; then
        echo "Kept as the run before left them, with what was put in them:"
        printf '%s\n' "${set_aside[@]}"
    fi
    if [ ${#before[@]} -gt 0 ]; then
        echo "Kept by earlier runs, left as they are:"
        printf '  %s\n' "${before[@]}"
    fi
    if [ -n "$removed" ] || [ ${#set_aside[@]} -gt 0 ] || [ ${#before[@]} -gt 0 ]; then echo; fi
}

sample_game_install() {
    "$BUILD_DIR/wine-run.sh" "$BUILD_DIR/tools/trevn_install.exe" "$@" </dev/null
}
