#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in its window.
# The first start installs the game's files into the data root ($QUON_ROOT,
# else $XDG_DATA_HOME/quon, else ~/.local/share/quon). Arguments go to the
# program: ./play.sh --help lists them.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target quon
exec build/bin/quon "$@"
