#!/usr/bin/env bash
# Compiles the program's sources for wasm32-wasi, syntax only: code the wasm build cannot
# take (a thread or a lock named outside value/sync.hpp, from_chars for a double
# outside ReadDouble, a system call WASI lacks outside value/platform.hpp's
# switches) fails here, in any tree on a machine with clang 16 and the wasm32 libc++, and
# not only in the wasm build. Exits 77 (skipped) without them.
#   scripts/check-wasm-sources.sh GENERATED_INCLUDE_DIR
# The libraries' headers are the host's, looked up after wasi-libc's.
set -euo pipefail
cd "$(dirname "$0")/.."
generated=${1:?the build tree\'s cli/generated folder}
cxx=clang++-16
libcxx=/usr/lib/llvm-16/include/wasm32-wasi/c++/v1
if ! command -v "$cxx" >/dev/null || [ ! -d "$libcxx" ] || [ ! -d /usr/include/wasm32-wasi ]; then
  echo "skipped: clang++-16 with the wasm32 libc++ and wasi-libc is not installed"
  exit 77
fi
mapfile -t files < <(git ls-files -co --exclude-standard 'value/*.cpp' 'tavlo/*.cpp' 'kesso/*.cpp' \
  'cli/*.cpp' | grep -v -e '_test\.cpp$' -e '/testing/' -e '^cli/run_binary\.cpp$')
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 "$cxx" --target=wasm32-wasi -std=c++2b \
  -fsyntax-only -nostdlibinc -isystem "$libcxx" -idirafter /usr/include/wasm32-wasi \
  -idirafter /usr/include -I. -I"$generated" -D_WASI_EMULATED_SIGNAL -DCLI11_HAS_FILESYSTEM=0 \
  -Wno-macro-redefined -D__cpp_concepts=202002L
echo "${#files[@]} sources compile for wasm32-wasi"
