#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, when missing.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libgtest-dev libbenchmark-dev libsimdjson-dev
  libcbor-dev libutf8proc-dev libyaml-cpp-dev libcli11-dev libxxhash-dev
  clang-format
  dpkg-dev
  file)
# The program's link places the functions small runs call together (cmake/program_link.cmake).
packages+=(lld)
# The tests read output back with other readers (Python's YAML).
packages+=(python3-yaml)
# The Python module, its packaging and its tests.
packages+=(pybind11-dev python3-dev python3-pytest python3-setuptools python3-wheel python3-pip python3-venv)
# tavlo.dask and its tests on a local cluster; mypy checks the type stubs as users meet them.
packages+=(python3-dask python3-distributed mypy)
# The playground's tests: the wasm build runs under node's WASI and in headless Chromium
# (scripts/build-wasm.sh installs what that build needs).
packages+=(chromium)
command -v node >/dev/null || packages+=(nodejs)
if [ "${1:-}" = "--bench" ]; then packages+=(hyperfine jq jo jp); fi
if [ "${1:-}" = "--bench" ]; then packages+=(gojq); fi
if [ "${1:-}" = "--bench" ]; then packages+=(time); fi
if [ "${1:-}" = "--bench" ]; then packages+=(python3-jmespath); fi
if [ "${1:-}" = "--bench" ]; then packages+=(valgrind); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
