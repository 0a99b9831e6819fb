#!/usr/bin/env bash
# Runs a Windows program under Wine without a display, so that no test ever
# waits for a window. WINEPREFIX comes from the caller (a fresh one per CI run).
set -euo pipefail
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/scenario-wine-$(id -u)}
export DISPLAY=
exec "$wine" "$@"
