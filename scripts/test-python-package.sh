#!/usr/bin/env bash
# Installs the Python package the way its README says (pip into a venv that sees Debian's
# packages, nothing downloaded) and runs the Python tests against the installed module.
#   scripts/test-python-package.sh BUILD_DIR    (BUILD_DIR holds the built program)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${1:-build}" && pwd)
venv="$build/python-venv"
rm -rf "$venv"
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --quiet --no-build-isolation --no-index ./python
# Outside the checkout, so that only the installed package can be imported.
cd "$build"
"$venv/bin/python" -c 'import sys, tavlo; sys.exit(0 if "/python-venv/" in tavlo.__file__ else 1)'
TAVLO_BINARY="$build/cli/tavlo" TAVLO_README="$root/README.md" PYTHONDONTWRITEBYTECODE=1 \
  "$venv/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests"
