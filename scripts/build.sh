#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [cmake options...]
# TAVLO_JOBS caps the parallel compile jobs (default: one per core); several trees
# building at once on one machine can otherwise run it out of memory.
set -euo pipefail
dir=${1:-build}; shift || true
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "${TAVLO_JOBS:-$(nproc)}"
