#!/usr/bin/env bash
# Writes cli/startup-order.txt: the functions of the tavlo program that small runs call, which
# the linker places together (cmake/program_link.cmake). Those of `tavlo a: 1` come first,
# then what other small runs add. Run it again when what small runs do has changed much:
#   scripts/startup-order.sh [BUILD_DIR]     (default: build; needs valgrind)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tavlo="$(realpath "$build/cli/tavlo")"
out="$root/cli/startup-order.txt"
[ -x "$tavlo" ] || { echo "build tavlo first: scripts/build.sh build" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "missing valgrind: scripts/install-deps.sh --bench" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
n=0
# Runs tavlo with the arguments under callgrind, standard input from the file INPUT, and adds
# the functions of the program it called to the list, those not yet there.
profile() {
  local input="$1"; shift
  n=$((n + 1))
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/$n.out" \
    "$tavlo" "$@" < "$input" > /dev/null 2>&1 || true
  callgrind_annotate --threshold=100 "$work/$n.out" 2>/dev/null |
    grep -F "[$tavlo]" |
    sed -E 's/^ *[0-9,]+ +\([^)]*\) +([^ ]*:)?([^ :]+) \[.*$/\2/' |
    sed -E "s/'[0-9]+$//" >> "$work/all"  # callgrind marks a recursive call's level as NAME'2
}

printf '{"a": [1, 2], "b": {"c": "x"}}\n' > "$work/doc.json"
profile /dev/null a: 1
profile /dev/null -c 'name: Alice, tags: [a, b], address.city: Berlin'
profile "$work/doc.json" b.d: 2
profile "$work/doc.json" -q 'a[0]'
profile "$work/doc.json" -o yaml
profile /dev/null --help
awk '!seen[$0]++' "$work/all" > "$out"
echo "wrote $(wc -l < "$out") functions to $out"
