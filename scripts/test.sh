#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds the release and the sanitizer trees
# and the wasm32-wasi program with its page, runs every test in both trees (the README's
# examples also with the wasm program, under node and in headless Chromium), and uses the
# installed static and shared libraries and the Debian package as an outside project would.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
# The wasm build first: the release tree's tests run the README examples with it too.
scripts/build-wasm.sh build-wasm
# Warnings fail the build of the project's own code (TAVLO_WERROR).
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DTAVLO_WERROR=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"
scripts/test-python-package.sh build
scripts/consumer-test.sh build
# The shared libraries, built without tests, serve the outside project too.
scripts/build.sh build-shared -DTAVLO_WERROR=ON -DBUILD_SHARED_LIBS=ON -DTAVLO_BUILD_TESTS=OFF -DTAVLO_BUILD_BENCH=OFF \
  -DTAVLO_BUILD_PYTHON=OFF
scripts/consumer-test.sh build-shared
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVLO_SANITIZE=ON -DTAVLO_BUILD_BENCH=OFF \
  -DTAVLO_WERROR=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
