#!/usr/bin/env bash
# Builds every fuzz target with clang in its own build directory and runs each
# for FUZZ_SECONDS (default 25) on a copy of its corpus in corpus/<name>/.
# A crash stops the run and leaves the input that caused it in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-25}
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUON_FUZZ=ON >/dev/null
cmake --build "$build" --target quon_fuzzers

for bin in "$build"/bin/fuzz_*; do
  name=${bin##*/fuzz_}
  corpus=fuzz/corpus/$name
  work=$(mktemp -d)
  [[ -d "$corpus" ]] && cp -r "$corpus"/. "$work"/
  log=$build/fuzz_$name.log
  max_len=$(awk -v t="$name" '$1 == t { print "-max_len=" $2 }' fuzz/max_len.txt)
  if "$bin" -max_total_time="$seconds" $max_len -print_final_stats=1 -artifact_prefix="$build/fuzz_$name-" \
      "$work" >"$log" 2>&1; then
    runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
    echo "fuzz_$name: ${runs:-?} inputs in ${seconds}s, no failure"
  else
    tail -n 40 "$log"
    echo "fuzz_$name: FAILED (see $log)"
    rm -rf "$work"
    exit 1
  fi
  rm -rf "$work"
done
