#!/usr/bin/env bash
# A stream of JSON documents, one a line, through the tavlo program and through jq:
#   bench/ndjson.sh [BUILD_DIR] [MEGABYTES]   (defaults: build, 1024; needs install-deps --bench)
# TAVLO=path in the environment picks the binary to measure instead of BUILD_DIR's.
# The stream is made on the fly (a generated 8 MB block of records, repeated), never stored
# whole. Both tools read it from a pipe and write one result a line; hyperfine gives the
# ratio of their times, /usr/bin/time -v the peak memory of each, which stays flat however
# long the stream is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
megabytes="${2:-1024}"
tavlo="${TAVLO:-$build/cli/tavlo}"
[ -x "$tavlo" ] || { echo "build tavlo first: scripts/build.sh build" >&2; exit 1; }
for tool in hyperfine jq /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: scripts/install-deps.sh --bench" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
block="$work/block.ndjson"

# About 8 MB of records, one a line, of mixed kinds and sizes.
awk 'BEGIN {
  srand(7);
  for (i = 0; i < 32000; i++) {
    printf "{\"id\": %d, \"user\": {\"name\": \"user-%d\", \"age\": %d, \"admin\": %s}, ", i, i % 997, 18 + i % 60, (i % 11 ? "false" : "true");
    printf "\"event\": \"%s\", \"at\": \"2024-05-01T10:%02d:%02dZ\", \"score\": %.3f, ", (i % 3 ? "click" : "view"), i % 60, i % 59, rand() * 1000;
    printf "\"tags\": [\"t%d\", \"g%d\", \"x\"], \"note\": \"Lorem ipsum dolor sit amet, consectetur \\u00e9 %d\"}\n", i % 13, i % 7, i;
  }
}' > "$block"
block_bytes=$(wc -c < "$block")
repeats=$(( megabytes * 1024 * 1024 / block_bytes ))
[ "$repeats" -ge 1 ] || repeats=1
stream_bytes=$(( repeats * block_bytes ))
echo "stream: $repeats x $block_bytes bytes = $(( stream_bytes / 1024 / 1024 )) MB, $(( repeats * 32000 )) documents"

export TAVLO="$tavlo" BLOCK="$block" REPEATS="$repeats"
# The stream: the block again and again, into a pipe.
stream='for i in $(seq "$REPEATS"); do cat "$BLOCK"; done'
results="$work/ndjson.json"
hyperfine --warmup 1 --runs 3 --export-json "$results" \
  -n tavlo "$stream | \"\$TAVLO\" --input ndjson -q user.name > /dev/null" \
  -n jq "$stream | jq -c .user.name > /dev/null"

# The two tools print the same lines.
if ! diff <(cat "$block" | "$tavlo" --input ndjson -q user.name) <(jq -c .user.name < "$block") > /dev/null; then
  echo "the outputs differ" >&2
  exit 1
fi

# Peak resident memory (kB) with the whole stream piped in.
peak() { /usr/bin/time -v sh -c "$1" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'; }
mem_tavlo=$(peak "$stream | \"\$TAVLO\" --input ndjson -q user.name > /dev/null")
mem_jq=$(peak "$stream | jq -c .user.name > /dev/null")

mean() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .mean' "$results"; }
t_tavlo=$(mean tavlo)
t_jq=$(mean jq)
echo
echo "== NDJSON query over $(( stream_bytes / 1024 / 1024 )) MB"
awk -v a="$t_jq" -v b="$t_tavlo" -v mb="$(( stream_bytes / 1024 / 1024 ))" 'BEGIN {
  printf "tavlo %.2f s (%.0f MB/s), jq %.2f s: ratio %.2f (jq time / tavlo time)\n", b, mb / b, a, a / b }'
echo "peak memory: tavlo ${mem_tavlo} kB, jq ${mem_jq} kB (the stream is ${stream_bytes} bytes)"
