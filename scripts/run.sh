#!/usr/bin/env bash
# Sets up and builds everything, then runs the system's main job as far as it is built:
# for now, the list of what the build made.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export BUILD_DIR="${BUILD_DIR:-$here/build}"
bash "$here/scripts/build.sh"
echo "Built:"
find "$BUILD_DIR" -maxdepth 3 \( -name '*.exe' -o -name '*.dll' -o -name '*.a' \) \
  -not -path '*/wineprefix/*' -not -path '*/googletest/*' | sed "s|$BUILD_DIR/|  |" | sort
