#!/usr/bin/env bash
# Installs everything the cross build and the Wine test run need, on Debian 12 as root.
# Idempotent and quiet when all is in place. Third-party sources are unpacked under
# $TREVN_DEPS (default: <repo>/.deps, ignored by git), never into the tracked tree.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${TREVN_DEPS:-$here/.deps}"
mkdir -p "$deps"

log() { printf 'setup: %s\n' "$*"; }

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix wine64 cmake ninja-build libtomlplusplus-dev
          libz-mingw-w64-dev googletest dpkg-dev xvfb xauth libgl1-mesa-dri libgl1 libegl1
          x11-apps imagemagick python3 ccache fonts-noto-cjk python3-fonttools fonts-dejavu-core
          openssl)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

src_list=/etc/apt/sources.list.d/debian-src.sources
need_update=0
if [ ! -f "$src_list" ]; then
  # Source packages need a deb-src entry mirroring the binary one.
  awk 'BEGIN{RS="";ORS="\n\n"} /Types: deb/ {sub(/Types: deb/,"Types: deb-src"); print}' \
    /etc/apt/sources.list.d/debian.sources > "$src_list"
  need_update=1
fi

have_sources=1
for d in zydis imgui zlib zycore; do [ -f "$deps/$d.ok" ] || have_sources=0; done

if [ ${#missing[@]} -gt 0 ] || [ $have_sources = 0 ]; then
  if [ $need_update = 1 ] || [ ! -f "$deps/apt-updated.ok" ]; then
    log "apt-get update"
    apt-get update -qq >/dev/null
    touch "$deps/apt-updated.ok"
  fi
fi

if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

fetch_source() { # name, glob of the unpacked folder
  local name=$1 glob=$2
  [ -f "$deps/$name.ok" ] && return 0
  log "fetching source package $name"
  ( cd "$deps" && rm -rf $glob && { apt-get source -qq --download-only "$name/bookworm" >/dev/null 2>&1 \
      || apt-get source -qq --download-only "$name" >/dev/null 2>&1; } \
      && dpkg-source --no-check -x $(ls -1 ${name}_*.dsc | sort -V | head -n1) >/dev/null 2>&1 )
  local dir; dir=$(cd "$deps" && ls -d $glob 2>/dev/null | head -n1)
  [ -n "$dir" ] || { echo "setup: could not unpack $name" >&2; exit 1; }
  ln -sfn "$dir" "$deps/$name"
  touch "$deps/$name.ok"
}
fetch_source zydis 'zydis-[0-9]*'
fetch_source imgui 'imgui-[0-9]*'
fetch_source zlib 'zlib-[0-9]*'

if [ ! -f "$deps/zycore.ok" ]; then
  # Only Zycore's headers are needed; its sources are not published as a source package.
  log "fetching libzycore-dev headers"
  ( cd "$deps" && rm -rf zycore-pkg libzycore-dev_*.deb && apt-get download -qq libzycore-dev >/dev/null 2>&1 \
      && dpkg -x libzycore-dev_*.deb zycore-pkg )
  ln -sfn zycore-pkg/usr/include "$deps/zycore"
  touch "$deps/zycore.ok"
fi
