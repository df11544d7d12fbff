#!/usr/bin/env bash
# Runs trevn_diagnose on a sample game folder (the game double, the built loader, the sample
# trevn folder with trevn-game, the sample user folder) and checks its diagnosis, its plan
# and its problem report, whose folders read as placeholders.
#
#   diagnose_sample.sh <wine-run> <trevn_diagnose.exe> <work> <eu4.exe> <version.dll>
#                      <sample trevn folder> <trevn-game folder> <sample user folder>
set -euo pipefail
wine_run=$1 tool=$2 work=$3 double=$4 loader=$5 sample_trevn=$6 trevn_game=$7 sample_user=$8

fail() { echo "FAILED: $*" >&2; exit 1; }
windows() { local p="Z:$1"; echo "${p//\//\\}"; }
trap 'rm -rf "$work"' EXIT

rm -rf "$work"
game=$work/game user=$work/user
mkdir -p "$game"
cp "$double" "$game/eu4.exe"
cp "$loader" "$game/version.dll"
cp -r "$sample_trevn" "$game/trevn"
cp -r "$trevn_game" "$game/trevn/plugins/"
cp -r "$sample_user" "$user"
printf 'loader started in %s\n' "$(windows "$game")" >"$game/trevn/trevn.log"

"$wine_run" "$tool" --user "$(windows "$user")" "$(windows "$game")" </dev/null 2>&1 |
    tr -d '\r' >"$work/diagnosis.txt" || fail "trevn_diagnose failed"
cat "$work/diagnosis.txt"
expected=(
    "diagnosis:"
    "  status: needs attention"
    "  build: eu4-double-win64"
    "  loader: 1.27.0 (read from version.dll)"
    "plan of the next start:"
    "  loads sample-early (early)"
    "  loads sample-hello (main)"
    "  skips sample-off: disabled in trevn.toml"
)
for text in "${expected[@]}"; do
    grep -qxF -- "$text" "$work/diagnosis.txt" || fail "trevn_diagnose did not print: $text"
done
grep -q "^  plugin sample-needs: skipped (requires plugin 'sample-missing'" "$work/diagnosis.txt" ||
    fail "no line for sample-needs"
grep -q "^  mod plugin sample-from-mod from mod 'Sample mod': skipped, pending" \
    "$work/diagnosis.txt" || fail "no line for the mod's plugin"

"$wine_run" "$tool" --problem-report --user "$(windows "$user")" "$(windows "$game")" \
    </dev/null 2>&1 | tr -d '\r' >"$work/report.txt" || fail "trevn_diagnose --problem-report failed"
sed -n '/^### Trevn problem report/,$p' "$work/report.txt" >"$work/report.md"
cat "$work/report.md"
report_lines=(
    "### Trevn problem report"
    "| Game build | \`eu4-double-win64\` |"
    "| Playset | 1 enabled mod(s) |"
    "| sample-early | 0.2.0 | trevn/plugins/sample-early | loaded (early) |"
    "| sample-off | 1.0.0 | trevn/plugins/sample-off | disabled |"
    "loader started in <game>"
)
for text in "${report_lines[@]}"; do
    grep -qxF -- "$text" "$work/report.md" || fail "the report lacks: $text"
done
grep -qiF "$work" "$work/report.md" && fail "the report names the work folder"
grep -qiF "$(windows "$work")" "$work/report.md" && fail "the report names the work folder"
echo "trevn_diagnose printed the sample folder's diagnosis and problem report"
