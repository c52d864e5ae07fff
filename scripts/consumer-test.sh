#!/usr/bin/env bash
# Uses a built tree as an outsider would: installs it to a scratch prefix, builds and runs
# examples/consumer against it with find_package and with pkg-config, compiles every
# installed header on its own, then packs the .deb, unpacks it into a scratch root, runs its
# program and builds the outside project against it. scripts/consumer-test.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
src=$PWD/examples/consumer
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

echo "consumer: find_package(tavlo CONFIG)"
# A project on an older standard is raised to C++23 by the targets it links.
cmake -S "$src" -B "$scratch/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_STANDARD=20 >/dev/null
cmake --build "$scratch/cmake-build" >/dev/null
"$scratch/cmake-build/consumer" | diff -u "$src/expected.txt" -

echo "consumer: pkg-config"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# The archives need their private dependencies too (--static); shared libraries link as they
# are.
static=--static
[ ! -e "$prefix/lib/libtavlo.so" ] || static=
# shellcheck disable=SC2046,SC2086 # pkg-config prints words meant to be split
c++ -std=c++23 -o "$scratch/pc-consumer" "$src/main.cpp" -Wl,-rpath,"$prefix/lib" \
  $(pkg-config --cflags --libs $static tavlo kesso)
"$scratch/pc-consumer" | diff -u "$src/expected.txt" -

echo "installed headers: each compiles alone"
# Headers that need Value complete say they are reached through value/value.hpp.
(cd "$prefix/include" && grep -L 'reached through value/value.hpp' -r --include='*.hpp' .) |
  xargs -P "$(nproc)" -I{} sh -c 'echo "#include <{}>" |
    c++ -std=c++23 -fsyntax-only -I"$1" -x c++ - || { echo "  {} does not compile alone"; exit 255; }' \
    _ "$prefix/include"

echo "Debian package"
(cd "$build" && cpack -G DEB -B "$scratch/deb" >/dev/null)
deb=$(find "$scratch/deb" -maxdepth 1 -name '*.deb')
dpkg-deb --field "$deb" Package Version Depends
dpkg -x "$deb" "$scratch/root"
for f in usr/bin/tavlo usr/share/man/man1/tavlo.1 usr/share/bash-completion/completions/tavlo \
  usr/include/tavlo/tavlo.hpp usr/lib/cmake/tavlo/tavloConfig.cmake usr/lib/pkgconfig/tavlo.pc; do
  [ -e "$scratch/root/$f" ] || { echo "the package lacks $f" >&2; exit 1; }
done
got=$("$scratch/root/usr/bin/tavlo" -c 'name: Alice, tags: [a, b]')
[ "$got" = '{"name":"Alice","tags":["a","b"]}' ] || { echo "packaged tavlo printed: $got" >&2; exit 1; }
cmake -S "$src" -B "$scratch/deb-build" -G Ninja -DCMAKE_PREFIX_PATH="$scratch/root/usr" >/dev/null
cmake --build "$scratch/deb-build" >/dev/null
"$scratch/deb-build/consumer" | diff -u "$src/expected.txt" -
echo "consumer test passed"
