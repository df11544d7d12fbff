#!/usr/bin/env bash
# Follows the plugin authors' guide as an author does, with the guide's own files and commands
# (the shell blocks of the guide are the files docs/first-plugin/*.sh, which the docs check
# keeps equal to them): in a folder laid out like the repository with a build, it fills the
# symbols for the game double, builds the C plugin, checks it, installs it and starts the
# double until the loader has loaded it; then builds the C++ plugin, checks it, zips and
# installs the zip and starts the double until the plugin's event has come.
#
#   first_plugin.sh <source root> <build folder> <work folder>
set -euo pipefail
repo=$1 build=$2 work=$3
steps="$repo/docs/first-plugin"

fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/build/sample-game"
for folder in include sdk cmake; do ln -s "$repo/$folder" "$work/$folder"; done
for item in wine-run.sh tools standin; do ln -s "$build/$item" "$work/build/$item"; done
cp -r "$steps/my-plugin" "$work/my-plugin"
# The sample game as scripts/run.sh makes it: the double, and Trevn installed as the manager
# installs it.
game="$work/build/sample-game"
cp "$build/standin/eu4.exe" "$game/"
"$build/wine-run.sh" "$build/tools/trevn_install.exe" "Z:${game//\//\\}" </dev/null \
    >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cannot install Trevn"; }

# Runs one step of the guide in the work folder; its output goes to <step>.txt.
step() {
    local name=$1 code=0
    (cd "$work" && bash "$steps/$name" </dev/null) >"$work/$name.log" 2>&1 || code=$?
    tr -d '\r' <"$work/$name.log" >"$work/$name.txt"
    echo "--- $name (exit $code)"
    cat "$work/$name.txt"
    [[ $code == 0 ]] || fail "$name exited with $code"
}
# The step's output holds a line that starts with the text.
printed() {
    grep -qF -- "$2" "$work/$1.txt" || fail "$1 did not print: $2"
}
logged() {
    tr -d '\r' <"$game/trevn/trevn.log" >"$work/trevn.txt"
    grep -qF -- "$1" "$work/trevn.txt" || { cat "$work/trevn.txt"; fail "trevn.log has no line: $1"; }
}

step fill-symbols.sh
step build-c.sh
step check.sh
grep -q '^passed' "$work/check.sh.txt" || fail "trevn check did not pass the C plugin"
step run.sh
logged "[my-plugin] Hello from my plugin; the game's frame function is at"
logged "my-plugin 1.0.0: loaded (main"

step build-cpp.sh
step check.sh
grep -q '^passed' "$work/check.sh.txt" || fail "trevn check did not pass the C++ plugin"
step package.sh
step run-cpp.sh
logged "[my-plugin] Bonjour from my plugin in C++"
logged "my-plugin 1.0.0: loaded (main"
logged "[my-plugin] every plugin is loaded;"
echo "the guide's first plugin builds, checks, installs and loads, in C and in C++"
