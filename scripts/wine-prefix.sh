#!/usr/bin/env bash
# Makes the Wine prefix of a build folder once: no crash dialog, no debugger on an
# unhandled exception, so a crashing program ends instead of hanging a headless run. Every
# call puts the stand-in fonts in place, so every program and test draws with the same faces.
set -euo pipefail
prefix="$1"
export WINEPREFIX="$prefix" WINEDEBUG=-all
wine=/usr/lib/wine/wine64
if [ ! -f "$prefix/.trevn-ready" ]; then
  mkdir -p "$prefix"
  "$wine" wineboot -i >/dev/null 2>&1 || true
  "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1
  "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 0 /f >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
  touch "$prefix/.trevn-ready"
fi
# Wine has no Segoe UI or Consolas: free fonts stand in under their names, so the manager's
# and the overlay's normal font branch runs.
fonts="$prefix/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$fonts/segoeui.ttf"
cp -f /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$fonts/seguisb.ttf"
cp -f /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$fonts/consola.ttf"
# Nor the Chinese, Japanese and Korean faces Windows carries: one free face of every CJK
# character stands in for each, so that texts in those scripts that the programs' own font
# subsets lack (names of mods, plugins' own translations) draw as on Windows.
noto=/usr/share/fonts/opentype/noto
for name in msyh.ttc msjh.ttc YuGothR.ttc malgun.ttf; do
  ln -sf "$noto/NotoSansCJK-Regular.ttc" "$fonts/$name"
done
for name in msyhbd.ttc msjhbd.ttc YuGothB.ttc malgunbd.ttf; do
  ln -sf "$noto/NotoSansCJK-Bold.ttc" "$fonts/$name"
done
