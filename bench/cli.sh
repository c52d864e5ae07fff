#!/usr/bin/env bash
# Side-by-side timings of the tavlo program against common JSON tools, with hyperfine:
#   bench/cli.sh [BUILD_DIR]          (default: build; needs scripts/install-deps.sh --bench)
# Generates a ~30 MB JSON file of records, then measures typing a small document, a filtered
# query over the large file, and identity conversion to compact JSON, and the peak memory of
# the large runs. Prints the ratios at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tavlo="$build/cli/tavlo"
[ -x "$tavlo" ] || { echo "build tavlo first: scripts/build.sh build" >&2; exit 1; }
for tool in hyperfine jq jo jp; do
  command -v "$tool" >/dev/null || { echo "missing $tool: scripts/install-deps.sh --bench" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
data="$work/records.json"

# About 30 MB: one object holding a list of records of mixed kinds.
awk 'BEGIN {
  srand(42);
  printf "{\"generated\": \"2024-05-01T10:00:00Z\", \"items\": [";
  n = 200000;
  for (i = 0; i < n; i++) {
    if (i) printf ",";
    printf "{\"id\": %d, \"name\": \"item-%d\", \"price\": %.2f, \"active\": %s, ", i, i, rand() * 100, (i % 3 ? "true" : "false");
    printf "\"tags\": [\"t%d\", \"group-%d\"], \"dims\": {\"w\": %d, \"h\": %.1f}, \"note\": \"Lorem ipsum dolor sit amet \\u00e9 %d\"}", i % 17, i % 5, i % 400, (i % 97) / 3.0, i;
  }
  printf "]}\n";
}' > "$data"
echo "input: $(du -h "$data" | cut -f1) ($(wc -c < "$data") bytes)"

export TAVLO="$tavlo" DATA="$data"
json_out="$work/results"
mkdir -p "$json_out"

hyperfine --warmup 3 -N --export-json "$json_out/typing.json" \
  -n tavlo "$tavlo name: Alice, tags: [a, b], address.city: Berlin" \
  -n jo "jo -p name=Alice tags[]=a tags[]=b address[city]=Berlin"

hyperfine --warmup 1 --export-json "$json_out/query.json" \
  -n tavlo "\"\$TAVLO\" -q 'items[price > 50]|[0].name' < \"\$DATA\"" \
  -n jq "jq '[.items[] | select(.price > 50)][0].name' < \"\$DATA\"" \
  -n jp "jp -f \"\$DATA\" 'items[?price > \`50\`] | [0].name'"

hyperfine --warmup 1 --export-json "$json_out/convert.json" \
  -n tavlo "\"\$TAVLO\" -c < \"\$DATA\" > /dev/null" \
  -n jq "jq -c . < \"\$DATA\" > /dev/null"

# Peak resident memory (kB) of the large runs.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
mem_query=$(peak sh -c "\"$tavlo\" -q 'items[price > 50]|[0].name' < \"$data\"")
mem_convert=$(peak sh -c "\"$tavlo\" -c < \"$data\"")
input_kb=$(( $(wc -c < "$data") / 1024 ))

mean() { jq -r --arg n "$2" '.results[] | select(.command == $n) | .mean' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo
echo "== ratios (other tool's mean time / tavlo's mean time; > 1 means tavlo is faster)"
t=$(mean "$json_out/typing.json" tavlo)
echo "typing:      jo/tavlo = $(ratio "$(mean "$json_out/typing.json" jo)" "$t")"
t=$(mean "$json_out/query.json" tavlo)
echo "query:       jq/tavlo = $(ratio "$(mean "$json_out/query.json" jq)" "$t"),  jp/tavlo = $(ratio "$(mean "$json_out/query.json" jp)" "$t")"
t=$(mean "$json_out/convert.json" tavlo)
echo "conversion:  jq/tavlo = $(ratio "$(mean "$json_out/convert.json" jq)" "$t")"
echo "peak memory: query $(ratio "$mem_query" "$input_kb")x input, conversion $(ratio "$mem_convert" "$input_kb")x input"
