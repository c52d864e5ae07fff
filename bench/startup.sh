#!/usr/bin/env bash
# Start-up cost of the tavlo program against its floor, side by side in rounds of hyperfine:
#   bench/startup.sh [BUILD_DIR]          (default: build; needs hyperfine and jq)
# The floor is BUILD_DIR/bench/startup_hello, a C++ hello world linked the way the program is
# and to the same shared libraries (checked here). Settings, all optional, from the environment:
#   TAVLO_BEFORE=path  another tavlo binary (a build of main, say), measured in the same run
#   ROUNDS=20, RUNS=100  hyperfine runs all commands ROUNDS times, RUNS timed runs each (after
#                      WARMUP=20 untimed ones), so a change in the machine's load between
#                      commands touches all of them; the table pools the rounds
#   OUT=path           also write the table to this file
# Standard input is /dev/null, so `tavlo a: 1` reads an empty input. The machine may be
# shared: only the ratios from one run mean much, and the medians more than the means.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tavlo="${TAVLO:-$build/cli/tavlo}"
hello="$build/bench/startup_hello"
before="${TAVLO_BEFORE:-}"
rounds="${ROUNDS:-20}"
runs="${RUNS:-100}"
warmup="${WARMUP:-20}"
for f in "$tavlo" "$hello"; do
  [ -x "$f" ] || { echo "missing $f: scripts/build.sh build (with the benchmarks)" >&2; exit 1; }
done
[ -z "$before" ] || [ -x "$before" ] || { echo "TAVLO_BEFORE is not a program: $before" >&2; exit 1; }
for tool in hyperfine jq readelf; do
  command -v "$tool" >/dev/null || { echo "missing $tool: scripts/install-deps.sh --bench" >&2; exit 1; }
done

# The floor only means something when it loads what the program loads.
linked() { readelf -d "$1" | grep -E 'NEEDED|FLAGS' | sed 's/^ *0x[0-9a-f]* *//'; }
if [ "$(linked "$tavlo")" != "$(linked "$hello")" ]; then
  echo "the floor is not linked like the program:" >&2
  diff <(linked "$tavlo") <(linked "$hello") >&2 || true
  # The usual cause: the dynamic loader is needed for __tls_get_addr, which thread-local state
  # in position-independent library code (thread_local, std::call_once) calls.
  echo "(which objects call __tls_get_addr: nm -A the program's objects | grep __tls_get_addr)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
commands=("$hello" "$tavlo a: 1" "$tavlo -c a: 1" "$tavlo --help")
names=("hello world (floor)" "tavlo a: 1" "tavlo -c a: 1" "tavlo --help")
if [ -n "$before" ]; then
  commands+=("$before a: 1" "$before -c a: 1" "$before --help")
  names+=("before: tavlo a: 1" "before: tavlo -c a: 1" "before: tavlo --help")
fi
echo "libraries: $(linked "$tavlo" | sed -n 's/.*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
for round in $(seq "$rounds"); do
  hyperfine -N --warmup "$warmup" --runs "$runs" --export-json "$work/round$round.json" \
    "${commands[@]}" > "$work/hyperfine$round.txt" 2>&1
done

names_json="$(printf '%s\n' "${names[@]}" | jq -R . | jq -s .)"
table="$(jq -r -s --argjson names "$names_json" --arg before "$before" '
  def ms: . * 1000 | . * 100 | round / 100;
  def x: . * 100 | round / 100 | tostring | . + "x";
  def median: sort | .[length / 2 | floor];
  [map(.results) | transpose[] | map(.times) | add] as $t
  | ($t | map(median)) as $med
  | (if $before == "" then 0 else 3 end) as $nb
  | "| command | median ms | mean ms | median / floor | median / before |",
    "|---|---|---|---|---|",
    (range(0; $t | length) as $i
     | (if $nb > 0 and $i >= 1 and $i <= 3 then $med[$i] / $med[$i + 3] | x else "" end) as $vs
     | "| \($names[$i]) | \($med[$i] | ms) | \($t[$i] | add / length | ms) | \($med[$i] / $med[0] | x) | \($vs) |")
' "$work"/round*.json)"
echo "$rounds rounds of $runs runs per command"
printf '%s\n' "$table"
[ -z "${OUT:-}" ] || printf '%s\n' "$table" > "$OUT"
