# What the tests that lay out the sample game share, sourced by each: their arguments, how they
# fail, the environment the sample game's layout wants, and a fresh work folder.
#
#   source sample_game_test.sh <source root> <build folder> <work folder>
root=$1 build=$2 work=$3

fail() { echo "FAILED: $*" >&2; exit 1; }
export BUILD_DIR="$build" WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
source "$root/scripts/sample-game.sh"

rm -rf "$work"
mkdir -p "$work"
