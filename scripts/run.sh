#!/usr/bin/env bash
# Sets up and builds everything, then runs the system's main job as far as it is built: a
# sample game folder with the stand-in eu4.exe, the built version.dll beside it and the
# built sample trevn folder (trevn.toml and the sample plugins), started under Wine with the
# sample user folder (one enabled mod carrying a plugin); then prints what the game said and
# the loader's log.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$here/build}"
bash "$here/scripts/build.sh"
export WINEPREFIX="$BUILD_DIR/wineprefix" WINEDEBUG=-all
bash "$here/scripts/wine-prefix.sh" "$WINEPREFIX"

game="$BUILD_DIR/sample-game"
user="$BUILD_DIR/sample-user"
rm -rf "$game" "$user"
mkdir -p "$game"
cp -r "$BUILD_DIR/samples/game/trevn" "$game/"
cp -r "$here/samples/user" "$user"
cp "$BUILD_DIR/standin/eu4.exe" "$BUILD_DIR/bin/version.dll" "$game/"

echo "Running $game/eu4.exe -userdir=Z:$user under Wine:"
# Wine prefers the version.dll beside the game to its own only when told so. Z: is the
# Linux root in every Wine prefix. The stand-in game runs its frames until the loader has
# checked eu4.exe, the last thing it does after loading the main-phase plugins.
(cd "$game" && WINEDLLOVERRIDES="version=n,b" \
    "$BUILD_DIR/wine-run.sh" eu4.exe --until "eu4.exe SHA-256" "-userdir=Z:${user//\//\\}" \
    </dev/null)
echo
echo "trevn/trevn.log:"
# The log is UTF-8 with a byte-order mark and CR LF line ends.
sed -e '1s/^\xEF\xBB\xBF//' -e 's/\r$//' "$game/trevn/trevn.log"
