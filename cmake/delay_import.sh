#!/usr/bin/env bash
# Makes an import library whose imports are resolved on first use (a delay-load library) from
# the ordinary MinGW import library of a DLL: every function that library offers, through the
# delay-load helper of the MinGW runtime.
#
#   delay_import.sh <nm> <dlltool> <import library> <dll name> <output library>
set -euo pipefail
nm=$1 dlltool=$2 import=$3 dll=$4 out=$5
def="$out.def"
{
    printf 'LIBRARY %s\nEXPORTS\n' "$dll"
    # The functions' thunks are the text symbols of the import library's members.
    "$nm" -g --defined-only "$import" | awk '$2 == "T" { print $3 }' | sort -u
} >"$def"
"$dlltool" --def "$def" --dllname "$dll" --output-delaylib "$out"
