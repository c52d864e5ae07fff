#!/usr/bin/env bash
# Patches, in-place edits, sorted conversion and `..` queries on the records file, against jq,
# side by side in one hyperfine run, with each tavlo command's peak memory:
#   bench/patch.sh [BUILD_DIR]         (default: build; needs hyperfine and jq:
#                                       scripts/install-deps.sh --bench)
# Settings from the environment: TAVLO=path (default BUILD_DIR/cli/tavlo), TAVLO_BEFORE=path
# (a second tavlo binary, timed in the same runs for a before/after ratio), RECORDS=200000
# (about 34 MiB), RUNS=10, CORES="0-6" (the cores of the many-core rows; the one-core rows run
# on the first of them), OUT=path (also write the table there). The machine may be shared:
# only the ratios of one run mean much.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tavlo="${TAVLO:-$build/cli/tavlo}"
records="${RECORDS:-200000}"
runs="${RUNS:-10}"
cores="${CORES:-0-6}"
one="${cores%%[-,]*}"
[ -x "$tavlo" ] || { echo "build tavlo first: scripts/build.sh build (or set TAVLO)" >&2; exit 1; }
for tool in hyperfine jq taskset /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: scripts/install-deps.sh --bench" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
before="${TAVLO_BEFORE:-}"
[ -z "$before" ] || [ -x "$before" ] || { echo "TAVLO_BEFORE is not a program: $before" >&2; exit 1; }
export TAVLO_BIN="$tavlo" TAVLO_BEFORE="$before" DATA="$work/records.json" COPY="$work/copy.json" JQ_COPY="$work/jq.json"

# The records file of bench/cli.sh: a small header and a list of records of mixed kinds.
awk -v n="$records" 'BEGIN {
  srand(42);
  printf "{\"generated\": \"2024-05-01T10:00:00Z\", \"meta\": {\"count\": %d}, \"items\": [", n;
  for (i = 0; i < n; i++) {
    if (i) printf ",";
    printf "{\"id\": %d, \"name\": \"item-%d\", \"price\": %.2f, \"active\": %s, ", i, i, rand() * 100, (i % 3 ? "true" : "false");
    printf "\"tags\": [\"t%d\", \"group-%d\"], \"dims\": {\"w\": %d, \"h\": %.1f}, \"note\": \"Lorem ipsum dolor sit amet \\u00e9 %d\"}", i % 17, i % 5, i % 400, (i % 97) / 3.0, i;
  }
  printf "]}\n";
}' > "$DATA"
cp "$DATA" "$COPY"
cp "$DATA" "$JQ_COPY"
cp "$DATA" "$work/before.json"
input_kb=$(($(wc -c < "$DATA") / 1024))

# name | tavlo command | jq command
tasks=(
  "patch, $cores|taskset -c $cores \"\$TAVLO_BIN\" -c 'x: 1' < \"\$DATA\"|taskset -c $cores jq -c '.x = 1' < \"\$DATA\""
  "patch, one core|taskset -c $one \"\$TAVLO_BIN\" -c 'x: 1' < \"\$DATA\"|taskset -c $one jq -c '.x = 1' < \"\$DATA\""
  "nested patch|taskset -c $cores \"\$TAVLO_BIN\" -c 'items[7].tags[]: new, meta.count: 1' < \"\$DATA\"|taskset -c $cores jq -c '.items[7].tags += [\"new\"] | .meta.count = 1' < \"\$DATA\""
  "patch to YAML|taskset -c $cores \"\$TAVLO_BIN\" -o yaml 'x: 1' < \"\$DATA\"|"
  "-i edit|taskset -c $cores \"\$TAVLO_BIN\" -i \"\$COPY\" 'x: 1'|taskset -c $cores sh -c 'jq \".x = 1\" \"\$JQ_COPY\" > \"\$JQ_COPY.t\" && mv \"\$JQ_COPY.t\" \"\$JQ_COPY\"'"
  "-c -S|taskset -c $cores \"\$TAVLO_BIN\" -c -S < \"\$DATA\"|taskset -c $cores jq -c -S . < \"\$DATA\""
  "..zip query|taskset -c $cores \"\$TAVLO_BIN\" -q '..zip' < \"\$DATA\"|taskset -c $cores jq -c '[.. | objects | .zip | values]' < \"\$DATA\""
)

table="| work ($input_kb KiB file) | tavlo | jq | jq / tavlo | tavlo peak memory | memory / input | before | before / tavlo |"$'\n'
table+="|---|---|---|---|---|---|---|---|"$'\n'
for task in "${tasks[@]}"; do
  IFS='|' read -r name ours theirs <<< "$task"
  args=(-n tavlo "$ours > /dev/null")
  [ -z "$theirs" ] || args+=(-n jq "$theirs > /dev/null")
  # The same command by the binary before, editing a copy of its own.
  old=${ours//\$TAVLO_BIN/\$TAVLO_BEFORE}
  old=${old//\$COPY/$work/before.json}
  [ -z "$before" ] || args+=(-n before "$old > /dev/null")
  hyperfine --warmup 1 --runs "$runs" --style basic --export-json "$work/run.json" "${args[@]}" >&2
  t_ours=$(jq -r '.results[] | select(.command == "tavlo") | .median' "$work/run.json")
  t_theirs=$(jq -r '.results[] | select(.command == "jq") | .median' "$work/run.json")
  t_before=$(jq -r '.results[] | select(.command == "before") | .median' "$work/run.json")
  /usr/bin/time -f %M -o "$work/peak" sh -c "$ours > /dev/null"
  kb=$(tail -1 "$work/peak")
  row=$(awk -v a="$t_ours" -v b="$t_theirs" -v o="$t_before" -v kb="$kb" -v in_kb="$input_kb" 'BEGIN {
    ms = sprintf("%.1f ms", a * 1000);
    jq = b == "" ? "–" : sprintf("%.1f ms", b * 1000);
    r = b == "" ? "–" : sprintf("%.1fx", b / a);
    was = o == "" ? "–" : sprintf("%.1f ms", o * 1000);
    gain = o == "" ? "–" : sprintf("%.1fx", o / a);
    printf "%s | %s | %s | %d MiB | %.2fx | %s | %s", ms, jq, r, kb / 1024, kb / in_kb, was, gain }')
  table+="| $name | $row |"$'\n'
done
printf '\n%s' "$table"
[ -z "${OUT:-}" ] || printf '%s' "$table" > "$OUT"
