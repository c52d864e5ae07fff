#!/usr/bin/env bash
# A stream of JSON documents, one a line, through the tavlo program and through jq:
#   bench/ndjson.sh [BUILD_DIR] [MEGABYTES]   (defaults: build, 1024; needs install-deps --bench)
# TAVLO=path in the environment picks the binary to measure instead of BUILD_DIR's.
# It runs tavlo on one thread per core and on 1, 2, 4 and 8 threads (--threads), beside jq.
# RUNS=N sets the runs of each command (default 3); SOURCE=file reads the stream from a file.
# The stream is made on the fly (a generated 8 MB block of records, repeated), never stored
# whole, by bench/repeat_file.py, which splices the block into the pipe; FEED=cat feeds it
# with `cat` in a loop instead, which copies every byte and tops out near 1 GB/s, below what
# several threads read. The run `feed` (the stream into a reader that only reads) is the floor.
# Both tools read it from a pipe and write one result a line; hyperfine gives the ratio of
# their times, /usr/bin/time -v the peak memory of each, which stays flat however long the
# stream is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
megabytes="${2:-1024}"
tavlo="${TAVLO:-$build/cli/tavlo}"
[ -x "$tavlo" ] || { echo "build tavlo first: scripts/build.sh build" >&2; exit 1; }
for tool in hyperfine jq python3 /usr/bin/time; do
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

export TAVLO="$tavlo" BLOCK="$block" REPEATS="$repeats" REPEAT="$root/bench/repeat_file.py"
# The stream: the block again and again, into a pipe; with SOURCE=file it is written to a
# file once and read from there.
if [ "${FEED:-splice}" = cat ]; then
  stream='for i in $(seq "$REPEATS"); do cat "$BLOCK"; done'
else
  stream='python3 "$REPEAT" "$BLOCK" "$REPEATS"'
fi
if [ "${SOURCE:-pipe}" = file ]; then
  export STREAM_FILE="$work/stream.ndjson"
  eval "$stream" > "$STREAM_FILE"
  feed() { echo "$1 < \"\$STREAM_FILE\""; }
else
  feed() { echo "$stream | $1"; }
fi
results="$work/ndjson.json"
# One thread per core (the default) and the scaling over 1, 2, 4 and 8 threads, all in one run
# beside jq. BASE=path adds another tavlo binary (say, the one before a change), run the same
# ways.
threads=(1 2 4 8)
names=()
runs=()
for tool in TAVLO ${BASE:+BASE}; do
  name=tavlo
  [ "$tool" = BASE ] && name=base
  names+=("$name")
  runs+=(-n "$name" "$(feed '"$'"$tool"'" --input ndjson -q user.name > /dev/null')")
  for n in "${threads[@]}"; do
    names+=("$name-$n")
    runs+=(-n "$name-$n" "$(feed '"$'"$tool"'" --input ndjson --threads '"$n"' -q user.name > /dev/null')")
  done
done
[ -n "${BASE:-}" ] && export BASE
hyperfine --warmup 1 --runs "${RUNS:-3}" --export-json "$results" "${runs[@]}" \
  -n feed "$(feed 'python3 "$REPEAT" --drain')" -n jq "$(feed 'jq -c .user.name > /dev/null')"

# The two tools print the same lines.
if ! diff <(cat "$block" | "$tavlo" --input ndjson -q user.name) <(jq -c .user.name < "$block") > /dev/null; then
  echo "the outputs differ" >&2
  exit 1
fi

# Peak resident memory (kB) with the whole stream piped in.
peak() { /usr/bin/time -v sh -c "$1" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'; }
mem_tavlo=$(peak "$(feed '"$TAVLO" --input ndjson -q user.name > /dev/null')")
mem_tavlo1=$(peak "$(feed '"$TAVLO" --input ndjson --threads 1 -q user.name > /dev/null')")
mem_tavlo8=$(peak "$(feed '"$TAVLO" --input ndjson --threads 8 -q user.name > /dev/null')")
mem_jq=$(peak "$(feed 'jq -c .user.name > /dev/null')")

mean() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .mean' "$results"; }
t_tavlo=$(mean tavlo)
t_jq=$(mean jq)
mb=$(( stream_bytes / 1024 / 1024 ))
echo
feeder="${FEED:-splice}"
[ "${SOURCE:-pipe}" = file ] && feeder=file
echo "== NDJSON query over $mb MB from a ${SOURCE:-pipe} ($feeder; jq -c .user.name against tavlo --input ndjson -q user.name; load $(cut -d' ' -f1-3 /proc/loadavg))"
echo
echo "| run | time | MB/s | jq time / time | speed-up over 1 thread |"
echo "|---|---|---|---|---|"
t_one=$(mean tavlo-1)
for name in "${names[@]}" feed jq; do
  awk -v name="$name" -v t="$(mean "$name")" -v jq="$t_jq" -v one="$t_one" -v mb="$mb" 'BEGIN {
    printf "| %s | %.2f s | %.0f | %.1fx | %.2fx |\n", name, t, mb / t, jq / t, one / t }'
done
echo
echo "peak memory: tavlo ${mem_tavlo} kB (one thread ${mem_tavlo1} kB, 8 threads ${mem_tavlo8} kB), jq ${mem_jq} kB (the stream is ${stream_bytes} bytes)"
