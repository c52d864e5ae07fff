#!/usr/bin/env bash
# YAML input through the tavlo program: a block-style file of records and the same records in
# flow style, converted to compact JSON, beside another build of the program:
#   bench/yaml.sh [BUILD_DIR] [RECORDS]   (defaults: build, 100000; needs install-deps --bench)
# BASE=path/to/tavlo in the environment adds that binary (for example main's) to each run, so
# hyperfine prints the ratio of the two side by side; /usr/bin/time -v gives each peak memory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
records="${2:-100000}"
tavlo="$build/cli/tavlo"
[ -x "$tavlo" ] || { echo "build tavlo first: scripts/build.sh build" >&2; exit 1; }
for tool in hyperfine python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: scripts/install-deps.sh --bench" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$records" "$work" <<'PY'
import json, random, sys
n, work = int(sys.argv[1]), sys.argv[2]
random.seed(1)
recs = [{"id": i, "name": "user%d" % i, "email": "u%d@example.org" % i,
         "score": random.random() * 100, "tags": ["a", "b", "c"][: i % 4],
         "active": i % 2 == 0, "address": {"city": "Berlin", "zip": "%05d" % i}}
        for i in range(n)]
open(work + "/records.json", "w").write(json.dumps(recs))
open(work + "/flow.yaml", "w").write("records: [\n " + ",\n ".join(json.dumps(r) for r in recs) + "\n ]\n")
PY
"$tavlo" -o yaml -f "$work/records.json" > "$work/block.yaml"
ls -l "$work/block.yaml" "$work/flow.yaml" | awk '{print $5, $9}'

for form in block flow; do
  file="$work/$form.yaml"
  commands=("$tavlo --input yaml -c -f $file")
  [ -n "${BASE:-}" ] && commands+=("$BASE --input yaml -c -f $file")
  hyperfine --warmup 1 --runs "${RUNS:-5}" --output=null "${commands[@]}"
  for c in "${commands[@]}"; do
    /usr/bin/time -f "peak %M KB: $c" $c > /dev/null
  done
done
