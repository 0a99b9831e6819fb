#!/usr/bin/env bash
# Takes the pictures in docs/windows.md of the two Windows windows: the builder's wait
# window and the message box of `errore` 1250. Runs the Windows programs
# under Wine on a virtual X display (Xvfb) and crops a screenshot of it.
#
#   make windows && cmake --build --preset windows --target scenario_preview
#   docs/windows_screenshots.sh    # writes docs/windows_attendere.png, windows_errore_1250.png, windows_file_failure.png
#
# Needs wine64, xvfb, x11-apps (xwd) and imagemagick (convert). The builder's
# own descriptions are fixed and never reach `errore`, so both pictures come
# from scenario_preview, which shows the same wait window and runs the same
# compile step on a description with a signal in segment 1. The third picture
# is the real builder meeting a folder where a file of its should go.
set -euo pipefail
cd "$(dirname "$0")/.."
preview=$PWD/build-windows/bin/scenario_preview.exe
[ -f "$preview" ] || { echo "manca $preview: cmake --build --preset windows --target scenario_preview" >&2; exit 1; }
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all DISPLAY=:$((90 + RANDOM % 100))
Xvfb "$DISPLAY" -screen 0 800x600x24 >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
sleep 2

"$wine" wineboot --init >/dev/null 2>&1 </dev/null
# A Wine virtual desktop draws window frames and captions without a window manager.
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 640x400 /f >/dev/null 2>&1
"$wineserver" -w  # the desktop setting holds from the next start on

# Started as from Explorer ("start", no standard input): the program knows a
# person is there and the message box waits for OK.
shot() {  # shot SECONDS OUTPUT PROGRAM ARGS...
    local wait=$1 out=$2
    shift 2
    "$wine" start /unix "$@" >/dev/null 2>&1 </dev/null
    sleep "$wait"
    xwd -root -silent | convert xwd:- -crop 640x400+0+0 +repage "$work/desk.png"
    local desk
    desk=$(convert "$work/desk.png" -format '%[pixel:p{639,399}]' info:)
    convert "$work/desk.png" -bordercolor "$desk" -border 1 -fuzz 2% -trim +repage -bordercolor "$desk" -border 8 "$out"
    "$wineserver" -k 2>/dev/null || true
    sleep 2
}
shot 8 docs/windows_attendere.png "$preview" attesa 30
shot 8 docs/windows_errore_1250.png "$preview" errore
# The real builder, with a folder where its route notes should go.
mkdir -p "$work/Prova ì/Canicattì_ZivuzodazI_823_note.txt"
cp build-windows/bin/scenario_builder.exe "$work/Prova ì/"
shot 8 docs/windows_file_failure.png "$work/Prova ì/scenario_builder.exe"
echo "docs/windows_attendere.png docs/windows_errore_1250.png docs/windows_file_failure.png"
