#!/usr/bin/env bash
# Builds the program for wasm32-wasi and the playground page: scripts/build-wasm.sh [DIR]
# (default build-wasm). Installs the compiler, the wasm32 C and C++ libraries and the tools
# from Debian when missing, fetches the Debian sources of the libraries the program links
# (simdjson, libcbor, utf8proc, the YAML library and CLI11) through a deb-src list of its own,
# builds them for the target into DIR/prefix, then the program, and writes the page with
# tavlo.wasm to DIR/web/. Everything it downloads or builds stays in DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mkdir -p "${1:-build-wasm}" && cd "${1:-build-wasm}" && pwd)
jobs=${TAVLO_JOBS:-$(nproc)}

packages=(clang-16 lld-16 llvm-16 libc++-16-dev-wasm32 libc++abi-16-dev-wasm32
  libclang-rt-16-dev-wasm32 wasi-libc cmake ninja-build pkg-config dpkg-dev xz-utils
  debian-archive-keyring binaryen)
# node writes the page's list of examples from the README.
command -v node >/dev/null || packages+=(nodejs)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

# The libraries' sources, as Debian ships them (with Debian's patches applied), from a
# source list kept in DIR: the machine's own apt configuration is left alone.
sources=(simdjson libcbor utf8proc yaml-cpp cli11)
apt_dir=$dir/apt
src_dir=$dir/src
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$src_dir"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
{
  echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main"
  echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main"
  echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main"
} >"$apt_dir/sources.list"
apt_private=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1
  -o APT::Sandbox::User="$(id -un)")
unpacked() { find "$src_dir" -maxdepth 1 -type d -name "$1-[0-9]*" | sort | tail -n 1; }
need_fetch=0
for s in "${sources[@]}"; do [ -n "$(unpacked "$s")" ] || need_fetch=1; done
if [ $need_fetch -eq 1 ]; then
  apt-get "${apt_private[@]}" update -qq
  for s in "${sources[@]}"; do
    [ -n "$(unpacked "$s")" ] || (cd "$src_dir" && apt-get "${apt_private[@]}" source -qq "$s")
  done
fi

prefix=$dir/prefix
export TAVLO_WASM_PREFIX=$prefix
toolchain=$root/cmake/wasm/wasm32-wasi.cmake
# cmake_dep NAME [cmake options...]: builds and installs one library for the target.
cmake_dep() {
  local name=$1
  shift
  local stamp=$prefix/.$name.done
  [ -f "$stamp" ] && return 0
  cmake -S "$(unpacked "$name")" -B "$dir/deps/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$dir/deps/$name" --parallel "$jobs" >/dev/null
  cmake --install "$dir/deps/$name" >/dev/null
  touch "$stamp"
}
cmake_dep simdjson -DSIMDJSON_ENABLE_THREADS=OFF -DSIMDJSON_DEVELOPER_MODE=OFF
cmake_dep libcbor -DWITH_EXAMPLES=OFF -DSANITIZE=OFF
cmake_dep utf8proc -DUTF8PROC_ENABLE_TESTING=OFF
cmake_dep yaml-cpp -DYAML_CPP_BUILD_TESTS=OFF -DYAML_CPP_BUILD_TOOLS=OFF -DYAML_CPP_BUILD_CONTRIB=OFF
cmake_dep cli11 -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF -DCLI11_BUILD_DOCS=OFF

# The program, and the page beside it.
cmake -S "$root" -B "$dir/program" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DTAVLO_BUILD_TESTS=OFF -DTAVLO_BUILD_BENCH=OFF \
  -DTAVLO_BUILD_PYTHON=OFF >/dev/null
cmake --build "$dir/program" --parallel "$jobs" --target tavlo_program
mkdir -p "$dir/web"
cp "$root"/web/{index.html,style.css,playground.js,wasi.js,shell.js} "$dir/web/"
node "$root/web/tools/readme-examples.mjs" "$root/README.md" >"$dir/web/examples.json"
# The shipped module carries no names or debug sections, and is optimized for size and speed.
wasm-opt -O2 --strip-debug --strip-producers "$dir/program/cli/tavlo.wasm" -o "$dir/web/tavlo.wasm"
echo "$dir/web/ (tavlo.wasm: $(stat -c %s "$dir/web/tavlo.wasm") bytes)"
