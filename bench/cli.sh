#!/usr/bin/env bash
# Side-by-side timings and peak memory of the tavlo program against common JSON tools:
#   bench/cli.sh [BUILD_DIR]          (default: build; needs scripts/install-deps.sh --bench)
# Settings, all optional, from the environment:
#   TAVLO=path         the tavlo binary to measure (default BUILD_DIR/cli/tavlo)
#   TAVLO_BEFORE=path  a second tavlo binary, measured in the same run for a before/after view
#   RECORDS=200000     records in the main file (about 34 MiB)
#   RUNS=5             timed runs per command (after one warm-up run)
#   SCALE_MB="10 100 500"  sizes of the scaling run in MiB; empty skips it
#   SCALE_RUNS=2       timed runs per command in the scaling run
#   NDJSON_MB=1024     size of the NDJSON stream (bench/ndjson.sh); 0 skips it
#   CORES="0 0,1"      the cores (taskset -c) of the default-threads rows; empty skips them
#   OUT=path           also write the markdown tables to this file
# Every large run is timed by hyperfine (medians) and run once more under /usr/bin/time for
# its peak resident memory. The machine may be shared: only ratios from one run mean much.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tavlo="${TAVLO:-$build/cli/tavlo}"
before="${TAVLO_BEFORE:-}"
records="${RECORDS:-200000}"
runs="${RUNS:-5}"
scale_mb="${SCALE_MB-10 100 500}"
scale_runs="${SCALE_RUNS:-2}"
ndjson_mb="${NDJSON_MB:-1024}"
[ -x "$tavlo" ] || { echo "build tavlo first: scripts/build.sh build (or set TAVLO)" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before" ] || { echo "TAVLO_BEFORE is not a program: $before" >&2; exit 1; }
for tool in hyperfine jq gojq jo jp /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: scripts/install-deps.sh --bench" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
report="$work/report.md"
: > "$report"
say() { printf '%s\n' "$*" | tee -a "$report"; }

# One object with a small header and a list of `n` records of mixed kinds.
generate() {
  awk -v n="$1" 'BEGIN {
    srand(42);
    printf "{\"generated\": \"2024-05-01T10:00:00Z\", \"meta\": {\"count\": %d}, \"items\": [", n;
    for (i = 0; i < n; i++) {
      if (i) printf ",";
      printf "{\"id\": %d, \"name\": \"item-%d\", \"price\": %.2f, \"active\": %s, ", i, i, rand() * 100, (i % 3 ? "true" : "false");
      printf "\"tags\": [\"t%d\", \"group-%d\"], \"dims\": {\"w\": %d, \"h\": %.1f}, \"note\": \"Lorem ipsum dolor sit amet \\u00e9 %d\"}", i % 17, i % 5, i % 400, (i % 97) / 3.0, i;
    }
    printf "]}\n";
  }'
}

data="$work/records.json"
generate "$records" > "$data"
data_bytes=$(wc -c < "$data")
export DATA="$data"
# The file that in-place edits change.
export COPY="$work/copy.json"
cp "$data" "$COPY"

# The tools compared: name and command prefix. The tavlo ones are called through variables so
# the commands in the report read the same for both binaries.
export TAVLO_AFTER="$tavlo" TAVLO_BEFORE="$before"
tools=("after")
[ -z "$before" ] || tools=("before" "${tools[@]}")
tools+=(jq gojq jp)

# The command of each task for each tool ("" when the tool cannot do the task).
command_for() {
  local task=$1 tool=$2 t
  case $tool in
    after) t='"$TAVLO_AFTER"' ;;
    before) t='"$TAVLO_BEFORE"' ;;
  esac
  case $task:$tool in
    filter:after | filter:before) echo "$t -q 'items[price > 50]|[0].name' < \"\$DATA\"" ;;
    filter:jq | filter:gojq) echo "$tool '[.items[] | select(.price > 50)][0].name' < \"\$DATA\"" ;;
    filter:jp) echo "jp -f \"\$DATA\" 'items[?price > \`50\`] | [0].name'" ;;
    first:after | first:before) echo "$t -q 'items[0].name' < \"\$DATA\"" ;;
    first:jq | first:gojq) echo "$tool '.items[0].name' < \"\$DATA\"" ;;
    first:jp) echo "jp -f \"\$DATA\" 'items[0].name'" ;;
    count:after | count:before) echo "$t -q 'meta.count' < \"\$DATA\"" ;;
    count:jq | count:gojq) echo "$tool '.meta.count' < \"\$DATA\"" ;;
    count:jp) echo "jp -f \"\$DATA\" 'meta.count'" ;;
    convert:after | convert:before) echo "$t -c < \"\$DATA\"" ;;
    convert:jq | convert:gojq) echo "$tool -c . < \"\$DATA\"" ;;
    sorted:after | sorted:before) echo "$t -c -S < \"\$DATA\"" ;;
    sorted:jq) echo "jq -c -S . < \"\$DATA\"" ;;
    sorted:gojq) echo "gojq -c . < \"\$DATA\"" ;;  # gojq always sorts keys
    yaml:after | yaml:before) echo "$t -o yaml < \"\$DATA\"" ;;
    yaml:gojq) echo "gojq --yaml-output . < \"\$DATA\"" ;;
    cbor:after | cbor:before) echo "$t -o cbor < \"\$DATA\"" ;;
    patch:after | patch:before) echo "$t -c 'x: 1' < \"\$DATA\"" ;;
    patch:jq | patch:gojq) echo "$tool -c '.x = 1' < \"\$DATA\"" ;;
    piped-patch:after | piped-patch:before) echo "cat \"\$DATA\" | $t -c 'x: 1'" ;;
    piped-patch:jq | piped-patch:gojq) echo "cat \"\$DATA\" | $tool -c '.x = 1'" ;;
    # The patch is the same on every run, so the copy stays the same size.
    in-place:after | in-place:before) echo "$t -i \"\$COPY\" 'x: 1'" ;;
    *) echo "" ;;
  esac
}

median() { jq -r --arg n "$2" '.results[] | select(.command == $n) | .median' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b == 0) print "–"; else printf "%.1fx", a / b }'; }
seconds() { awk -v a="$1" 'BEGIN { if (a == "") print "–"; else if (a < 0.1) printf "%.1f ms", a * 1000; else printf "%.2f s", a }'; }
# Peak resident memory in kB of one run of a shell command; its output goes to a file.
peak() { /usr/bin/time -f %M -o "$work/peak" sh -c "$1 > \"$2\"" || true; tail -1 "$work/peak"; }

# Times every tool on every task over the file in $DATA; appends a timing table and a memory
# table to the report. Arguments: title, runs, tasks...
measure() {
  local title=$1 n=$2
  shift 2
  local input_kb=$(($(wc -c < "$DATA") / 1024))
  local times="$work/times.md" mems="$work/mems.md" task tool cmd args
  local header="| task |" rule="|---|"
  for tool in "${tools[@]}"; do header+=" $tool |" rule+="---|"; done
  {
    echo "$header ratios (other / after) |"
    echo "$rule---|"
  } > "$times"
  {
    echo "$header output differs from after |"
    echo "$rule---|"
  } > "$mems"
  for task in "$@"; do
    args=()
    for tool in "${tools[@]}"; do
      cmd=$(command_for "$task" "$tool")
      [ -z "$cmd" ] || args+=(-n "$tool" "$cmd > /dev/null")
    done
    hyperfine --warmup 1 --runs "$n" --style basic --export-json "$work/$task.json" "${args[@]}" >&2
    local trow="| $task |" mrow="| $task |" ratios="" differs="" t_after kb_after
    t_after=$(median "$work/$task.json" after)
    # The output of `after` first, for comparing the others' outputs with it.
    kb_after=$(peak "$(command_for "$task" after)" "$work/out.after")
    for tool in "${tools[@]}"; do
      cmd=$(command_for "$task" "$tool")
      if [ -z "$cmd" ]; then
        trow+=" – |" mrow+=" – |"
        continue
      fi
      local t kb
      t=$(median "$work/$task.json" "$tool")
      trow+=" $(seconds "$t") |"
      [ "$tool" = after ] || ratios+="$tool $(ratio "$t" "$t_after"), "
      if [ "$tool" = after ]; then kb=$kb_after; else kb=$(peak "$cmd" "$work/out.$tool"); fi
      mrow+=" $((kb / 1024)) MiB ($(ratio "$kb" "$input_kb")) |"
      [ "$tool" = after ] || cmp -s "$work/out.$tool" "$work/out.after" || differs+="$tool "
    done
    echo "$trow ${ratios%, } |" >> "$times"
    echo "$mrow ${differs:-none} |" >> "$mems"
  done
  say ""
  say "### $title: time (median of $n runs)"
  say ""
  tee -a "$report" < "$times"
  say ""
  say "### $title: peak memory (one run; x the input)"
  say ""
  tee -a "$report" < "$mems"
}

say "## tavlo benchmarks"
say ""
say "- date: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
say "- machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(. /etc/os-release && echo "$PRETTY_NAME")"
say "- after: $tavlo${before:+; before: $before}"
say "- input: $records records, $data_bytes bytes ($(awk -v b="$data_bytes" 'BEGIN { printf "%.1f", b / 1048576 }') MiB)"
say "- tools: $(jq --version), $(gojq --version | cut -d' ' -f1-2), jp $(jp --version 2>&1 | tail -1 | awk '{print $NF}')"
say "- commands (\$TAVLO_AFTER, \$TAVLO_BEFORE, \$DATA as above):"
for task in filter first count convert sorted yaml cbor patch piped-patch in-place; do
  for tool in "${tools[@]}"; do
    cmd=$(command_for "$task" "$tool")
    [ -z "$cmd" ] || say "  - $task, $tool: \`$cmd > /dev/null\`"
  done
done

# A small document typed on the command line: start-up dominates.
hyperfine --warmup 3 -N --style basic --export-json "$work/typing.json" \
  -n after "$tavlo name: Alice, tags: [a, b], address.city: Berlin" \
  ${before:+-n before "$before name: Alice, tags: [a, b], address.city: Berlin"} \
  -n jo "jo -p name=Alice tags[]=a tags[]=b address[city]=Berlin" >&2
t=$(median "$work/typing.json" after)
say ""
say "### typing \`name: Alice, tags: [a, b], address.city: Berlin\` (median)"
say ""
say "| after | before | jo | jo / after | before / after |"
say "|---|---|---|---|---|"
tb=""
[ -z "$before" ] || tb=$(median "$work/typing.json" before)
tj=$(median "$work/typing.json" jo)
say "| $(seconds "$t") | $(seconds "$tb") | $(seconds "$tj") | $(ratio "$tj" "$t") | $(ratio "$tb" "$t") |"

measure "$(awk -v b="$data_bytes" 'BEGIN { printf "%.1f", b / 1048576 }') MiB file" "$runs" filter first count convert sorted yaml cbor patch piped-patch in-place

# On one and two cores the default threads must never cost: each task with the default and
# with --threads 1, side by side, on the cores `taskset` leaves the program (CORES="0 0,1").
cores_tasks=(count first filter convert sorted yaml cbor)
for cpus in ${CORES-0 0,1}; do
  table="$work/cores.md"
  {
    echo "| task | default | --threads 1 | --threads 1 / default |"
    echo "|---|---|---|---|"
  } > "$table"
  for task in "${cores_tasks[@]}"; do
    cmd=$(command_for "$task" after)
    one=${cmd/\"\$TAVLO_AFTER\"/\"\$TAVLO_AFTER\" --threads 1}
    hyperfine --warmup 1 --runs "$runs" --style basic --export-json "$work/cores.json" \
      -n default "taskset -c $cpus $cmd > /dev/null" -n one "taskset -c $cpus $one > /dev/null" >&2
    td=$(median "$work/cores.json" default)
    t1=$(median "$work/cores.json" one)
    echo "| $task | $(seconds "$td") | $(seconds "$t1") | $(ratio "$t1" "$td") |" >> "$table"
  done
  say ""
  say "### default threads against --threads 1 on cores $cpus (taskset -c $cpus, median of $runs runs)"
  say ""
  tee -a "$report" < "$table"
done

# The same query and conversion over growing files: cost should grow linearly.
tools=("after")
[ -z "$before" ] || tools=("before" "${tools[@]}")
tools+=(jq)
for mb in $scale_mb; do
  n=$((records * mb * 1024 * 1024 / data_bytes))
  rm -f "$data"
  export DATA="$work/scale.json"
  generate "$n" > "$DATA"
  measure "scaling, $mb MiB ($n records)" "$scale_runs" filter convert
  rm -f "$DATA"
done

if [ "$ndjson_mb" != 0 ]; then
  say ""
  say "### NDJSON stream, $ndjson_mb MiB (bench/ndjson.sh)"
  say ""
  TAVLO="$tavlo" bash "$root/bench/ndjson.sh" "$build" "$ndjson_mb" 2>&1 | tail -2 | tee -a "$report"
fi

[ -z "${OUT:-}" ] || cp "$report" "$OUT"
