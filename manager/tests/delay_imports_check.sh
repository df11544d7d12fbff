#!/usr/bin/env bash
# TrevnManager.exe names in its import table only DLLs that Windows always takes from
# System32 (the known DLLs of the Session Manager, and the system's own core ones they
# bring): any other DLL would be looked for in the program's own folder first, which for a
# manager run from the game folder, or for its self-removal copy, is a folder others may
# write. d3d11, d3dcompiler_47, dwmapi and winhttp are loaded on first use instead, after the
# program has limited the search to System32.
#
#   delay_imports_check.sh <objdump> <program.exe> [refused-dll]
#
# With a third argument the check must refuse the program, for that DLL: the check of the
# check, on a program made to import one.
set -euo pipefail
objdump=$1 exe=$2 expected_refusal=${3:-}
imports=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
[[ -n $imports ]] || { echo "FAILED: no import table read from $exe" >&2; exit 1; }
echo "imported: $(echo $imports)"

# The known DLLs of Windows 10 and 11, and the core DLLs that are loaded with them.
allowed="advapi32.dll clbcatq.dll combase.dll comdlg32.dll coml2.dll difxapi.dll gdi32.dll
gdiplus.dll imagehlp.dll imm32.dll kernel32.dll msctf.dll msvcrt.dll normaliz.dll nsi.dll
ole32.dll oleaut32.dll psapi.dll rpcrt4.dll sechost.dll setupapi.dll shcore.dll shell32.dll
shlwapi.dll user32.dll wldap32.dll ws2_32.dll ntdll.dll kernelbase.dll"
refused=""
for dll in $imports; do
    # API sets are names the loader maps itself; no folder is searched for them.
    [[ $dll == api-ms-win-* || $dll == ext-ms-* ]] && continue
    grep -qwF -- "$dll" <<<"$allowed" || refused="$refused $dll"
done
refused=${refused# }

if [[ -n $expected_refusal ]]; then
    if [[ " $refused " == *" $expected_refusal "* ]]; then
        echo "refused as it should be: $refused"
        exit 0
    fi
    echo "FAILED: $expected_refusal was not refused (refused: ${refused:-none})" >&2
    exit 1
fi

if [[ -n $refused ]]; then
    echo "FAILED: imported when the program starts, outside the DLLs Windows takes from System32: $refused" >&2
    exit 1
fi
for dll in d3d11.dll d3dcompiler_47.dll dwmapi.dll winhttp.dll; do
    grep -qaF "$dll" "$exe" || { echo "FAILED: $dll is not loaded on first use either" >&2; exit 1; }
done
echo "every DLL imported at start is one Windows takes from System32; the others load on first use"
