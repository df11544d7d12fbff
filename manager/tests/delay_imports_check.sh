#!/usr/bin/env bash
# TrevnManager.exe names no DLL in its import table that Windows would look for in the
# program's own folder first: d3d11, d3dcompiler_47, dwmapi and winhttp are loaded on first use,
# after the program has limited the search to System32.
#
#   delay_imports_check.sh <objdump> <TrevnManager.exe>
set -euo pipefail
objdump=$1 exe=$2
imports=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
[[ -n $imports ]] || { echo "FAILED: no import table read from $exe" >&2; exit 1; }
echo "imported: $(echo $imports)"
for dll in d3d11.dll d3dcompiler_47.dll dwmapi.dll winhttp.dll; do
    if grep -qx "$dll" <<<"$imports"; then
        echo "FAILED: $dll is imported when the program starts" >&2
        exit 1
    fi
    grep -qaF "$dll" "$exe" || { echo "FAILED: $dll is not loaded on first use either" >&2; exit 1; }
done
echo "the DLLs outside the system's known ones load on first use"
