#!/usr/bin/env bash
# Makes the guides' pictures, docs/images/, from the ones the main command takes
# (build/game-screens/ and build/manager-screens/, after `bash scripts/run.sh`): each copied
# at most 960 pixels wide and cut to 256 colours, so that a reader's page loads them quickly.
# Run it again when the pages change. BUILD_DIR (default: build) names the build folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
out="$here/docs/images"
# The largest file a picture may be; a larger one is made again narrower.
limit=153600

# source (below the build folder) = picture (below docs/images) [= the part of the source
# kept, as WIDTHxHEIGHT+X+Y, where the whole frame would make its subject too small to find]
pictures=(
    "game-screens/badge.png=game-badge.png=440x240+0+200"
    "game-screens/notices.png=game-notices.png"
    "game-screens/panel.png=game-panel.png"
    "game-screens/windows.png=game-windows.png"
    "game-screens/profiler.png=game-profiler.png"
    "manager-screens/trevn.png=manager-trevn.png"
    "manager-screens/trevn-repair.png=manager-repair.png"
    "manager-screens/standard/plugins.png=manager-plugins.png"
    "manager-screens/crashes.png=manager-crashes.png"
    "manager-screens/benchmark.png=manager-benchmark.png"
)

missing=0
for pair in "${pictures[@]}"; do
    [ -f "$build/${pair%%=*}" ] || { echo "missing: $build/${pair%%=*}" >&2; missing=1; }
done
if [ "$missing" = 1 ]; then
    echo "Run bash scripts/run.sh first: it takes these pictures." >&2
    exit 1
fi

mkdir -p "$out"
for pair in "${pictures[@]}"; do
    IFS='=' read -r from name part <<<"$pair"
    source="$build/$from"
    target="$out/$name"
    crop=()
    [ -n "$part" ] && crop=(-crop "$part" +repage)
    for width in 960 800 640 520; do
        convert "$source" "${crop[@]}" -resize "${width}x>" -strip -dither None -colors 256 \
            "PNG8:$target"
        [ "$(stat -c %s "$target")" -le "$limit" ] && break
    done
    size=$(stat -c %s "$target")
    if [ "$size" -gt "$limit" ]; then
        echo "$target: $size bytes, more than $limit even at $width pixels" >&2
        exit 1
    fi
    echo "$(identify -format '%wx%h' "$target") $((size / 1024)) KB  docs/images/$name"
done
