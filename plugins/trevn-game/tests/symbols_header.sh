#!/usr/bin/env bash
# game_symbols.hpp is what `trevn gen --lang cpp` writes for the plugin's symbols.toml. The
# staged symbols.toml holds the game double's addresses and bytes, which change with every
# build of the double; the header must not. So the header is generated from the template as
# a declaration of the double's exports with digests: every value that a build declares with
# `is` becomes a constant, every other one is read when the game loads.
#
#   symbols_header.sh check <wine-run> <trevn.exe> <plugin source folder> <work>
#   symbols_header.sh write <wine-run> <trevn.exe> <plugin source folder> <work>
#       (check: the header is current; write: makes it current)
set -euo pipefail
mode=$1 wine_run=$2 trevn=$3 plugin=$4 work=$5

fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/plugin" "$work/out"
cp "$plugin/plugin.toml" "$work/plugin/plugin.toml"
# Each symbol's place and bytes become the double's export of its name and a digest of as
# many bytes (the digest itself is never checked here); a slot's target is left at 0.
awk '
    /^\[symbol\./ { name = $0; sub(/^\[symbol\./, "", name); sub(/\].*$/, "", name) }
    { gsub(/@DOUBLE_BUILD@/, "eu4-double-win64") }
    /^rva = @rva@$/ { print "export = \"double_" name "\""; next }
    /^bytes = "@bytes [0-9]+@"$/ {
        count = $0; gsub(/[^0-9]/, "", count)
        print "sha256 = \"" sprintf("%064d", 0) "\""
        print "size = " count
        next
    }
    /^points_to = @points_to@$/ { print "points_to = 0x0"; next }
    { print }
' "$plugin/symbols.toml.in" >"$work/plugin/symbols.toml"
grep -v '^#' "$work/plugin/symbols.toml" | grep -q '@' && fail "a placeholder of symbols.toml.in is left"

code=0
"$wine_run" "$trevn" gen --lang cpp --out "Z:$work/out" "Z:$work/plugin" >"$work/gen.log" 2>&1 \
    </dev/null || code=$?
cat "$work/gen.log"
[[ $code == 0 ]] || fail "trevn gen exited with $code"
generated=$work/out/symbols.gen.hpp
header=$plugin/src/game_symbols.hpp
case $mode in
check)
    diff -u "$header" "$generated" ||
        fail "game_symbols.hpp differs from what trevn gen writes: run plugins/trevn-game/tests/symbols_header.sh write"
    echo "game_symbols.hpp is current"
    ;;
write)
    cp "$generated" "$header"
    echo "wrote $header"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
