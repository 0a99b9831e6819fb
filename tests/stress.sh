#!/usr/bin/env bash
# Runs started together into one folder, round after round (make stress):
# compiles of different routes must each end well and leave one whole set,
# never the files of one with those of another; builders sharing a folder
# must all end well with identical files and nothing hidden left behind.
# Usage: tests/stress.sh SCENARIO_TOOL SCENARIO_BUILDER [ROUNDS]
set -euo pipefail
tool=$(realpath "$1")
builder=$(realpath "$2")
rounds=${3:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "stress: $*" >&2; exit 1; }
set_sum() { for n in "${names[@]}"; do md5sum <"$1/$n"; done | md5sum; }
hidden() { find "$1" -maxdepth 1 -name '.*' ! -name .scenario.lock ! -name . | head -1; }

"$tool" descriptions --out . >/dev/null
service="Canicattì_ZivuzodazI_823-.txt"
naming=(--name Canicattì_ZivuzodazI --train 823)
names=(Canicattì_ZivuzodazI_linea.dat Canicattì_ZivuzodazI_823.sim Canicattì_ZivuzodazI_823.dat)
lengths=(2000 2100 2200 2300)
declare -A known
for l in "${lengths[@]}"; do
    printf '[generale]\r\nlunghezza percorso, %s\r\n[curve]\r\ncurvad, 300, 400, 1000\r\n[fine]\r\n' "$l" >"linea$l.txt"
    "$tool" compile "${naming[@]}" --route "linea$l.txt" --service "$service" --out "solo$l" >/dev/null 2>&1 || true
    known[$(set_sum "solo$l")]=$l
done
[ "${#known[@]}" -eq "${#lengths[@]}" ] || fail "the routes do not give different sets"

runs=0
for ((round = 1; round <= rounds; ++round)); do
    writers=$((2 + round % 3))
    rm -f gate && mkfifo gate
    exec 3<>gate
    pids=()
    for ((w = 0; w < writers; ++w)); do
        route="linea${lengths[(round + w) % ${#lengths[@]}]}.txt"
        (read -r _ <gate && exec "$tool" compile "${naming[@]}" --route "$route" --service "$service" --out out) \
            >/dev/null 2>"err$w" &
        pids+=($!)
    done
    sleep 0.02
    for ((w = 0; w < writers; ++w)); do echo; done >&3
    exec 3>&-
    for w in "${!pids[@]}"; do
        status=0
        wait "${pids[w]}" || status=$?
        # 2: the sample service's stations lie beyond these short routes.
        [ "$status" -eq 2 ] || fail "round $round: a compile ended with $status: $(cat "err$w")"
        runs=$((runs + 1))
    done
    [ -n "${known[$(set_sum out)]:-}" ] || fail "round $round: the folder holds a mixed set"
    [ -z "$(hidden out)" ] || fail "round $round: left behind: $(hidden out)"
done
echo "stress: $rounds rounds, $runs compiles started together, no mixed set"

mkdir builders reference
cp "$builder" builders/
cp "$builder" reference/
(cd reference && ./scenario_builder 2>/dev/null) || fail "the reference build failed"
builder_rounds=$((rounds / 4))
for ((round = 1; round <= builder_rounds; ++round)); do
    rm -f gate && mkfifo gate
    exec 3<>gate
    pids=()
    for ((w = 0; w < 3; ++w)); do
        (cd builders && read -r _ <../gate && exec ./scenario_builder) >/dev/null 2>"err$w" &
        pids+=($!)
    done
    sleep 0.02
    echo -e '\n\n' >&3
    exec 3>&-
    for w in "${!pids[@]}"; do
        wait "${pids[w]}" || fail "round $round: a builder failed: $(cat "err$w")"
    done
    diff -r builders reference >/dev/null || fail "round $round: the builders' folder differs from a lone run"
done
echo "stress: $builder_rounds rounds of 3 builders in one folder, all identical to a lone run"
