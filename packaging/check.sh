#!/usr/bin/env bash
# Builds the Debian packages (quon, libsonx1, libsonx-dev) in build/ and checks
# them with lintian; fails when lintian reports an error (its warnings are
# listed in the output).
set -euo pipefail
cd "$(dirname "$0")/.."
./setup.sh --package
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
rm -f build/*.deb
(cd build && cpack -G DEB)
lintian --fail-on error build/*.deb
