#!/usr/bin/env bash
# Builds everything and runs every test. With --sanitize, a separate build with
# AddressSanitizer and UndefinedBehaviorSanitizer runs the tests instead.
set -euo pipefail
cd "$(dirname "$0")"

build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ "${1:-}" == "--sanitize" ]]; then
  build=build-asan
  flags=(-DCMAKE_BUILD_TYPE=Debug -DQUON_SANITIZE=ON)
fi

./setup.sh
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build"
# Tests without a time limit of their own get the suites' one.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
