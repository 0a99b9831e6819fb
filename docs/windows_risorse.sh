#!/usr/bin/env bash
# Takes the picture in docs/windows.md of the two programs' icon and version
# resource, the fields Explorer shows under Properties > Details. Wine's
# Properties dialog has no Details page, so the fields are read back from each
# .exe (wrestool, icotool, as Windows reads them) and drawn by headless Chromium.
#
#   make windows && docs/windows_risorse.sh    # writes docs/windows_risorse.png
#
# Needs icoutils and chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The value of one StringFileInfo field: UTF-16 text, each name and value
# ended and padded by NULs.
field() { grep -oE "$1\|+[^|]+" <<<"$2" | head -1 | sed -E "s/^$1\|+//"; }

cards=""
for program in scenario_builder scenario_tool; do
    exe=build-windows/bin/$program.exe
    [ -f "$exe" ] || { echo "manca $exe: make windows" >&2; exit 1; }
    wrestool -x --type=group_icon "$exe" -o "$work/$program.ico"
    icotool -x -w 48 "$work/$program.ico" -o "$work/$program.png"
    strings=$(wrestool -x --raw --type=version "$exe" | iconv -f UTF-16LE -t UTF-8 -c | tr '\0' '|')
    rows=""
    for pair in "Descrizione file:FileDescription" "Versione file:FileVersion" "Nome prodotto:ProductName" \
        "Versione prodotto:ProductVersion" "Nome file originale:OriginalFilename"; do
        rows+="<tr><th>${pair%%:*}</th><td>$(field "${pair#*:}" "$strings")</td></tr>"
    done
    cards+="<section><h1><img src='data:image/png;base64,$(base64 -w0 "$work/$program.png")'> $program.exe</h1>"
    cards+="<table>$rows</table></section>"
done

cat >"$work/risorse.html" <<EOF
<!doctype html><meta charset="utf-8">
<style>
  body { margin: 0; padding: 12px; background: #f0f0f0; font: 13px "DejaVu Sans", sans-serif; display: flex; gap: 12px; }
  section { background: #fff; border: 1px solid #adadad; padding: 10px 14px; width: 470px; }
  h1 { font-size: 15px; display: flex; align-items: center; gap: 10px; margin: 0 0 8px; }
  table { border-collapse: collapse; width: 100%; }
  th { text-align: left; font-weight: normal; color: #555; width: 150px; padding: 3px 0; vertical-align: top; }
  td { padding: 3px 0; }
</style>
$cards
EOF
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1040,225 \
    --screenshot="$PWD/docs/windows_risorse.png" "file://$work/risorse.html" >/dev/null 2>&1
echo docs/windows_risorse.png
