#!/usr/bin/env bash
# Fails when a folder includes a folder above it in the layering, or a lower layer
# includes the console and window interface.
set -euo pipefail
cd "$(dirname "$0")/.."
rank() { case "$1" in platform) echo 0;; model) echo 1;; format) echo 2;; compile) echo 3;; content) echo 4;; builder|tool) echo 5;; *) echo 9;; esac; }
bad=0
while IFS=: read -r file _ inc; do
    from=${file%%/*}
    to=$(sed -E 's/.*"([a-z_]+)\/.*/\1/' <<<"$inc")
    [ "$(rank "$to")" = 9 ] && continue
    if [ "$(rank "$to")" -gt "$(rank "$from")" ] || { [ "$(rank "$to")" = 5 ] && [ "$from" != "$to" ]; }; then
        echo "$file: $inc (da $from verso $to)"; bad=1
    fi
done < <(git grep -n '#include "' -- platform model format compile content builder tool)
# How a message is shown (console, window, message box) is the programs' choice alone.
while IFS= read -r hit; do
    echo "$hit (l'interfaccia della console appartiene ai programmi)"; bad=1
done < <(git grep -n '#include "platform/console.hpp"' -- model format compile content)
exit $bad
