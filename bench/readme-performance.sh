#!/usr/bin/env bash
# Writes the performance section of README.md from a report of bench/cli.sh:
#   OUT=report.md SCALE_MB= NDJSON_MB=0 bench/cli.sh build && bench/readme-performance.sh report.md
# The section lies between the lines `<!-- performance: begin -->` and
# `<!-- performance: end -->`; everything else in README.md stays as it is. It holds the date
# and the machine of the run and its timing table of the main file, as the report has them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
report="${1:?usage: bench/readme-performance.sh REPORT.md [README.md]}"
readme="${2:-$root/README.md}"
grep -q '^<!-- performance: begin -->$' "$readme" && grep -q '^<!-- performance: end -->$' "$readme" ||
  { echo "no performance markers in $readme" >&2; exit 1; }
section="$(mktemp)"
trap 'rm -f "$section"' EXIT
awk '
  /^- date: / { date = substr($0, 9) }
  /^- machine: / { machine = substr($0, 12) }
  /^- input: / { input = substr($0, 10) }
  /^- tools: / { tools = substr($0, 10) }
  # The first timing table: the main file.
  /^### .*: time \(median/ && !done { title = substr($0, 5); inTable = 1; next }
  inTable && /^\|/ { table = table $0 "\n"; next }
  inTable && table != "" { inTable = 0; done = 1 }
  END {
    if (table == "" || date == "") { print "no timing table in the report" > "/dev/stderr"; exit 1 }
    print "Measured " date " on " machine " (" input "; " tools "), with `bench/cli.sh`;"
    print "written here by `bench/readme-performance.sh`. Times are medians; `after` is tavlo, and"
    print "the last column is each tool'"'"'s time divided by tavlo'"'"'s. The machine was shared, so the"
    print "ratios of one run are what counts."
    print ""
    print "**" title "**"
    print ""
    printf "%s", table
  }
' "$report" > "$section"
awk -v section="$section" '
  /^<!-- performance: begin -->$/ { print; while ((getline line < section) > 0) print line; skip = 1; next }
  /^<!-- performance: end -->$/ { skip = 0 }
  !skip { print }
' "$readme" > "$readme.new"
mv "$readme.new" "$readme"
