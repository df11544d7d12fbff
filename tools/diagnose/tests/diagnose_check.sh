#!/usr/bin/env bash
# Writes Steam's and GOG's registry entries and a Steam library tree into the prefix, runs
# trevn_diagnose and checks that it finds the game folders in order, then removes them.
#
#   diagnose_check.sh <wine-run> <trevn_diagnose.exe> <work> <eu4.exe of the game double> <build>
set -euo pipefail
wine_run=$1 tool=$2 work=$3 double=$4 build=$5

fail() { echo "FAILED: $*" >&2; exit 1; }

# The Windows form of a path below the work folder, and the same with each backslash doubled
# as a KeyValues string writes it.
windows() { local p="Z:$1"; echo "${p//\//\\}"; }
quoted() { local p; p=$(windows "$1"); echo "${p//\\/\\\\}"; }

reg() { "$wine_run" reg "$@" >/dev/null 2>&1 </dev/null; }
steam_user='HKCU\Software\Valve\Steam'
steam_machine='HKLM\SOFTWARE\Valve\Steam'
gog='HKLM\SOFTWARE\GOG.com\Games\2057001589'
clean_registry() {
    reg delete "$steam_user" /f || true
    reg delete "$steam_machine" /f /reg:32 || true
    reg delete "$steam_machine" /f /reg:64 || true
    reg delete "$gog" /f /reg:32 || true
}
trap 'clean_registry; rm -rf "$work"' EXIT

rm -rf "$work"
steam=$work/steam a=$work/library-a b=$work/library-b gog_folder=$work/GOG/Europa
game() { mkdir -p "$1"; cp "$double" "$1/eu4.exe"; }
game "$steam/steamapps/common/Europa Universalis IV"
game "$a/steamapps/common/Europa Universalis IV"
game "$b/steamapps/common/EU4 B"
game "$gog_folder"
echo '{}' >"$gog_folder/goggame-2057001589.info"
mkdir -p "$work/elsewhere"

library() {  # index, folder, whether its apps list the game
    printf '\t"%s"\n\t{\n\t\t"path"\t\t"%s"\n\t\t"apps"\n\t\t{\n\t\t\t"228980"\t\t"1"\n' "$1" "$(quoted "$2")"
    [[ $3 == yes ]] && printf '\t\t\t"236850"\t\t"1"\n'
    printf '\t\t}\n\t}\n'
}
{
    printf '"libraryfolders"\n{\n'
    library 0 "$steam" no
    library 1 "$a" no
    library 2 "$b" yes
    printf '}\n'
} >"$steam/steamapps/libraryfolders.vdf"
# Only the steamapps list counts while it names libraries.
mkdir -p "$steam/config"
{ printf '"libraryfolders"\n{\n'; library 0 "$work/elsewhere" yes; printf '}\n'; } \
    >"$steam/config/libraryfolders.vdf"
printf '"AppState"\n{\n\t"appid"\t\t"236850"\n\t"installdir"\t\t"EU4 B"\n}\n' \
    >"$b/steamapps/appmanifest_236850.acf"

clean_registry
reg add "$steam_user" /v SteamPath /t REG_SZ /d "$(windows "$steam")" /f || fail "cannot write SteamPath"
reg add "$steam_machine" /v InstallPath /t REG_SZ /d "$(windows "$work/elsewhere")" /f /reg:32 ||
    fail "cannot write InstallPath (32-bit view)"
reg add "$steam_machine" /v InstallPath /t REG_SZ /d "$(windows "$work/elsewhere")" /f /reg:64 ||
    fail "cannot write InstallPath (64-bit view)"
# GOG writes forward slashes at times; the manager reads the path with backslashes.
reg add "$gog" /v path /t REG_SZ /d "Z:$gog_folder" /f /reg:32 || fail "cannot write GOG's path"
reg add "$gog" /v ver /t REG_SZ /d "1.37.5.2" /f /reg:32 || fail "cannot write GOG's version"

"$wine_run" "$tool" "$(windows "$gog_folder")" </dev/null 2>&1 | tr -d '\r' >"$work/diagnose.txt" ||
    fail "trevn_diagnose failed"
cat "$work/diagnose.txt"
expected=(
    "steam folder: $(windows "$steam")"
    "steam game folder 1: $(windows "$b/steamapps/common/EU4 B")"
    "steam game folder 2: $(windows "$steam/steamapps/common/Europa Universalis IV")"
    "steam game folder 3: $(windows "$a/steamapps/common/Europa Universalis IV")"
    "gog folder: $(windows "$gog_folder") (version 1.37.5.2)"
    "check of $(windows "$gog_folder"):"
    "  problem: none"
    "  build: $build"
    "  gog: yes, version 1.37.5.2"
    "  started by: $(windows "$gog_folder/eu4.exe")"
    "  Steam would start instead: $(windows "$b/steamapps/common/EU4 B")"
    "  running: no"
)
for text in "${expected[@]}"; do
    grep -qxF -- "$text" "$work/diagnose.txt" || fail "trevn_diagnose did not print: $text"
done
[[ $(grep -c '^steam game folder' "$work/diagnose.txt") == 3 ]] || fail "not three Steam game folders"
# In this order.
diff <(grep -E '^(steam|gog)' "$work/diagnose.txt") <(printf '%s\n' "${expected[@]:0:5}") ||
    fail "the folders are not in the expected order"
echo "trevn_diagnose found the folders written into the prefix"
