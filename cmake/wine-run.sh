#!/usr/bin/env bash
# Runs a Windows program under Wine without a display, so that no test ever
# waits for a window. WINEPREFIX comes from the caller (.ci/windows.sh makes a
# fresh one); without it, one under the temporary directory is used.
set -euo pipefail
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/scenario-wine-$(id -u)}
export DISPLAY=
# Wine's own services start with the first program and outlive it; started
# here, apart, they hold none of the caller's pipes (ctest would wait on them).
if [ ! -f "$WINEPREFIX/.scenario-ready" ] || ! pgrep -f "wineserver.*-p" >/dev/null; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1 </dev/null || true
    "$wineserver" -p >/dev/null 2>&1 </dev/null || true
    touch "$WINEPREFIX/.scenario-ready"
fi
exec "$wine" "$@"
