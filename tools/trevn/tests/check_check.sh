#!/usr/bin/env bash
# Runs `trevn check` on plugin folders as a plugin author does, on copies, since a check
# against the game writes symbols.lock.
#
#   check_check.sh lock       <wine-run> <trevn.exe> <fixture> <work> <entry.dll> <eu4.exe> <build> <cmake> <game_double.cmake>
#   check_check.sh stale      <wine-run> <trevn.exe> <fixture> <work> <entry.dll>
#   check_check.sh repository <wine-run> <trevn.exe> <plugin folder> <work> <eu4.exe> <build>
#   check_check.sh problem    <wine-run> <trevn.exe> <plugin folder> <work> <problem text> [<entry.dll> [<verdict>]]
#
# The copy keeps the folder's name, which is the plugin's id: trevn check warns of a folder
# named otherwise. A fixture's entry DLL is a built plugin's, copied under the entry's name.
set -euo pipefail
mode=$1 wine_run=$2 trevn=$3 fixture=$4 work=$5
shift 5

fail() { echo "FAILED: $*" >&2; exit 1; }

# trevn check [args...] on the copy, expecting exit code $1 and a line $2 of its report.
check() {
    local expected_code=$1 expected_line=$2
    shift 2
    local code=0
    "$wine_run" "$trevn" check "$@" "Z:$plugin" >"$work/check.log" 2>&1 </dev/null || code=$?
    tr -d '\r' <"$work/check.log" >"$work/check.txt"
    cat "$work/check.txt"
    [[ $code == "$expected_code" ]] || fail "trevn check $* exited with $code, not $expected_code"
    grep -qxF -- "$expected_line" "$work/check.txt" || fail "trevn check $* did not print: $expected_line"
}

# The entry DLL a fixture's plugin.toml names.
add_entry() {
    local entry
    entry=$(grep -m1 '^entry' "$plugin/plugin.toml" | grep -o '"[^"]*"' | tr -d '"')
    cp "$1" "$plugin/$entry"
}

rm -rf "$work"
mkdir -p "$work"
plugin="$work/$(basename "$fixture")"
cp -r "$fixture" "$plugin"

case $mode in
lock)
    add_entry "$1"
    exe=$2 build=$3 cmake=$4 game_double=$5
    "$cmake" -DEXE="$exe" -DTEMPLATE="$plugin/symbols.toml.in" -DOUT="$plugin/symbols.toml" \
        -P "$game_double" || fail "cannot fill symbols.toml from the game double"
    rm "$plugin/symbols.toml.in"
    game=(--exe "Z:$exe" --assume-build "$build")
    check 0 "symbols.lock: written" "${game[@]}"
    check 0 "symbols.lock: unchanged" "${game[@]}"
    check 0 "symbols.lock: matches"
    # A check that stops before looking at symbols.toml leaves the lock alone.
    check 2 "not checked: --exe: missing.exe is not a file" --exe "Z:$work/missing.exe"
    check 0 "symbols.lock: matches"
    printf '\n# changed after the check\n' >>"$plugin/symbols.toml"
    check 1 "1 problem, 0 warnings"
    grep -qF "symbols.lock:5: stale: symbols.toml changed" "$work/check.txt" || fail "not stale"
    ;;
stale)
    add_entry "$1"
    check 1 "1 problem, 0 warnings"
    grep -qF "symbols.lock:5: stale: symbols.toml changed" "$work/check.txt" || fail "not stale"
    ;;
repository)
    exe=$1 build=$2
    if [[ -f $plugin/symbols.toml ]]; then
        check 0 "symbols.lock: written" --exe "Z:$exe" --assume-build "$build"
        # A real build's entry is that build's own, and its eu4.exe is not here: the lock holds
        # no check of it, and the check without the game says so and nothing else.
        others=()
        for listed in $(grep -m1 '^builds' "$plugin/symbols.toml" | grep -o '"[^"]*"' | tr -d '"'); do
            [[ $listed == "$build" ]] || others+=("$listed")
        done
        if [[ ${#others[@]} == 0 ]]; then
            check 0 "symbols.lock: matches"
        else
            for other in "${others[@]}"; do
                check 1 "Z:$plugin/symbols.lock: no check of build $other: run trevn check --exe with its eu4.exe and commit symbols.lock"
            done
            grep -q "^${#others[@]} problems\?, 0 warnings$" "$work/check.txt" ||
                fail "trevn check reported more than the builds not checked here"
        fi
    else
        check 0 "passed"
    fi
    ;;
problem)
    [[ $# -lt 2 ]] || add_entry "$2"
    check 1 "${3:-1 problem, 0 warnings}"
    grep -qF -- "$1" "$work/check.txt" || fail "trevn check did not name the problem: $1"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
