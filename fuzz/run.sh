#!/usr/bin/env bash
# Runs each fuzz target for SECONDS from its committed seeds, one after the
# other. New inputs go to a scratch corpus, never into fuzz/corpus; a crash,
# hang, leak or sanitizer report leaves its input in fuzz/artifacts/ and makes
# the script fail.
#
#   fuzz/run.sh SECONDS [TARGET...]    (targets: compile, inspect; default all built)
#
# Build first: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?"uso: fuzz/run.sh SECONDI [BERSAGLIO...]"}
shift
bin=build-fuzz/bin
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    for exe in "$bin"/fuzz_*; do
        [ -x "$exe" ] && targets+=("${exe##*/fuzz_}")
    done
fi
[ "${#targets[@]}" -gt 0 ] || { echo "nessun bersaglio in $bin: compilare con il preset fuzz" >&2; exit 1; }

mkdir -p fuzz/artifacts
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
    dict=()
    [ "$target" = compile ] && dict=(-dict=fuzz/descriptions.dict)
    mkdir -p "$scratch/$target"
    echo "== fuzz_$target: $seconds s"
    "$bin/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=2 \
        -print_final_stats=1 -artifact_prefix="fuzz/artifacts/$target-" \
        "$scratch/$target" "fuzz/corpus/$target" 2>"$scratch/$target.log" ||
        { grep -v "Errore n\." "$scratch/$target.log" | tail -60 >&2; echo "fuzz_$target: trovato un errore" >&2; exit 1; }
    grep -E "^(Done|stat::)" "$scratch/$target.log" || true
done
