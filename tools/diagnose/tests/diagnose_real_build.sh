#!/usr/bin/env bash
# Runs trevn_diagnose on a game folder whose eu4.exe is the game double with the four header
# fields of a real build written over its own: the folder check and the diagnosis name that
# build (its row has no digest, so the header names it, as in the loader). The same file with
# its CheckSum changed is an unknown build.
#
#   diagnose_real_build.sh <wine-run> <trevn_diagnose.exe> <work> <eu4.exe of the game double>
#                          <build> <TimeDateStamp> <SizeOfImage> <CheckSum> <AddressOfEntryPoint>
set -euo pipefail
wine_run=$1 tool=$2 work=$3 double=$4 build=$5 stamp=$6 size=$7 checksum=$8 entry=$9

fail() { echo "FAILED: $*" >&2; exit 1; }
windows() { local p="Z:$1"; echo "${p//\//\\}"; }
trap 'rm -rf "$work"' EXIT

# Writes a 32-bit little-endian number at a byte offset of a file.
put_u32() {
    local file=$1 at=$2 value=$(( $3 ))
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((value & 0xFF)) $(((value >> 8) & 0xFF)) \
        $(((value >> 16) & 0xFF)) $(((value >> 24) & 0xFF)))" |
        dd of="$file" bs=1 seek="$at" conv=notrunc status=none
}

diagnose() {  # checksum; prints the tool's output into $work/out.txt
    local game=$work/game
    rm -rf "$game"
    mkdir -p "$game/trevn"
    cp "$double" "$game/eu4.exe"
    : >"$game/trevn/trevn.toml"
    local nt
    nt=$(od -An -t u4 -j 60 -N 4 "$game/eu4.exe" | tr -d ' ')
    put_u32 "$game/eu4.exe" $((nt + 8)) "$stamp"
    put_u32 "$game/eu4.exe" $((nt + 24 + 16)) "$entry"
    put_u32 "$game/eu4.exe" $((nt + 24 + 56)) "$size"
    put_u32 "$game/eu4.exe" $((nt + 24 + 64)) "$1"
    "$wine_run" "$tool" --user "$(windows "$work/user")" "$(windows "$game")" </dev/null 2>&1 |
        tr -d '\r' >"$work/out.txt" || fail "trevn_diagnose failed"
    cat "$work/out.txt"
}

rm -rf "$work"
mkdir -p "$work/user"
diagnose "$checksum"
for text in "check of $(windows "$work/game"):" "diagnosis:"; do
    grep -qxF -- "$text" "$work/out.txt" || fail "trevn_diagnose did not print: $text"
done
[[ $(grep -cxF -- "  build: $build" "$work/out.txt") == 2 ]] ||
    fail "the check and the diagnosis do not both name $build"

diagnose $(( checksum + 1 ))
[[ $(grep -cxF -- "  build: unknown" "$work/out.txt") == 2 ]] ||
    fail "a changed CheckSum is not an unknown build"
echo "trevn_diagnose named $build by its header fields"
