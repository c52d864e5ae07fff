#!/usr/bin/env bash
# Builds the fuzz targets with libFuzzer (clang 16, ASan + UBSan) in build-fuzz/ and runs them
# all in parallel for MINUTES each: scripts/fuzz.sh MINUTES [TARGET...]
# TAVLO_JOBS caps the compile jobs, TAVLO_FUZZ_AT_ONCE the targets running at the same time;
# on a shared machine run it under `nice -n 19`.
# Corpora grow in fuzz/corpus/<target>/ (only the seed-* and regress-* files there are
# committed); findings land in fuzz/findings/<target>/. Prints per target the executions and
# the findings, and exits 1 when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:?usage: scripts/fuzz.sh MINUTES [TARGET...]}
shift

missing=()
for p in clang-16 libclang-rt-16-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVLO_LIBFUZZER=ON -DTAVLO_BUILD_TESTS=OFF -DTAVLO_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --parallel "${TAVLO_JOBS:-$(nproc)}" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in build-fuzz/fuzz/*_fuzz; do targets+=("$(basename "$t")"); done
fi

seconds=$((minutes * 60))
# TAVLO_FUZZ_AT_ONCE caps how many targets run at the same time (default: all of them).
at_once=${TAVLO_FUZZ_AT_ONCE:-${#targets[@]}}
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n || true; done
  mkdir -p "fuzz/corpus/$t" "fuzz/findings/$t"
  limits=(-rss_limit_mb=4096 -malloc_limit_mb=2048)
  # Small inputs that ask for much: a tight cap makes any amplification a finding.
  [ "$t" = memory_fuzz ] && limits=(-rss_limit_mb=1024 -malloc_limit_mb=256)
  # Includes read small files only: reading on from an endless device would show as growth.
  [ "$t" = include_fuzz ] && limits=(-rss_limit_mb=1024 -malloc_limit_mb=64)
  # Keeps fuzzing after a finding (each one is saved), so one run reports them all.
  "build-fuzz/fuzz/$t" "fuzz/corpus/$t" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
    -ignore_ooms=1 -max_total_time="$seconds" -timeout=30 "${limits[@]}" \
    -artifact_prefix="fuzz/findings/$t/" >"fuzz/findings/$t.log" 2>&1 &
done
wait || true

# Each saved input is replayed once to name what it found: the first line of the check that
# failed or of the sanitizer's report. Inputs that found the same thing count once.
kinds() {
  local t=$1 f
  for f in "fuzz/findings/$t"/{crash,leak,timeout,oom}-*; do
    [ -e "$f" ] || continue
    case $f in
      */timeout-*) echo "timeout" ;;
      */oom-*) echo "out of memory" ;;
      *)
        local report
        report=$(timeout 60 "build-fuzz/fuzz/$t" "$f" 2>&1 || true)
        grep -a -m1 -oE 'FAILED: .{0,70}|SUMMARY: .{0,70}' <<<"$report" || echo "no longer fails"
        ;;
    esac
  done | sort | uniq -c
}

status=0
printf '%-18s %8s %14s %9s\n' target minutes executions findings
for t in "${targets[@]}"; do
  execs=$( (grep -aoE '^#[0-9]+' "fuzz/findings/$t.log" || true) | tail -1 | tr -d '#')
  kinds "$t" >"fuzz/findings/$t.kinds"
  found=$(grep -cv 'no longer fails' "fuzz/findings/$t.kinds" || true)
  printf '%-18s %8s %14s %9s\n' "$t" "$minutes" "${execs:-0}" "$found"
  sed 's/^/    /' "fuzz/findings/$t.kinds"
  [ "$found" -eq 0 ] || status=1
done
exit $status
