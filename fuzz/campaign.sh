#!/usr/bin/env bash
# fuzz/campaign.sh MINUTES [TARGET...]
#
# A long fuzzing campaign: builds the fuzz targets (build-fuzz) and a copy
# instrumented for line coverage (build-fuzz-cov), runs each target (all of
# them when none is named) for MINUTES under `nice -n 19`, merges what it
# found into fuzz/corpus/<target>/, measures the line coverage the corpus
# gives of the target's reader, and adds a row to the table in
# fuzz/README.md. Then it runs the allocation sweeps in full in the
# sanitizer build (build-asan). MINUTES 0 runs the sweeps alone.
#
# Environment: FUZZ_JOBS (targets at a time, default 1), FUZZ_SWEEP=0 leaves
# the sweeps out. A crash, a hang (over 2 s), a leak or a sanitizer report
# is a finding: its input lands in build-fuzz/findings/<target>/ and the
# target is run again for the time left (at most 5 findings a target).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

minutes=${1:?usage: fuzz/campaign.sh MINUTES [TARGET...]}
shift
jobs=${FUZZ_JOBS:-1}
build=build-fuzz
covbuild=build-fuzz-cov
readme=fuzz/README.md

# The longest input each target is given.
declare -A max_len=()
while read -r name length; do
  max_len[$name]=$length
done < <(grep -v '^#' fuzz/max_len.txt)
# The reader's own source files, and where a file holds more than the
# reader, the functions (a pattern on their mangled names) that are it.
declare -A sources=(
  [tokenval]="engine/fw/tokenval_parse.cpp"
  [ini]="engine/std/hostini.cpp"
  [regfile]="engine/std/hostreg.cpp"
  [drvdep]="app/device_select.cpp"
  [automation]="app/automation.cpp"
  [image_pe]="engine/fw/image_pe.cpp"
  [datafile_binary]="engine/fw/datafile.cpp engine/fw/datafile_binary.cpp engine/pixelmap/pmfile.cpp
    engine/v1db/v1dbfile.cpp engine/v1db/v1dbfile_actor.cpp engine/v1db/v1dbfile_material.cpp
    engine/v1db/v1dbfile_model.cpp"
  [datafile_text]="engine/fw/datafile.cpp engine/fw/datafile_text.cpp engine/pixelmap/pmfile.cpp
    engine/v1db/v1dbfile.cpp engine/v1db/v1dbfile_actor.cpp engine/v1db/v1dbfile_material.cpp
    engine/v1db/v1dbfile_model.cpp"
  [tga]="engine/fmt/tga.cpp"
  [wave]="sound/wave.cpp"
  [import3ds]="engine/fmt/import3ds.cpp engine/fmt/import3ds_read.cpp engine/fmt/names.cpp"
  [matscript]="engine/fmt/matscript.cpp"
  [vue]="game/vue.cpp"
  [scene]="engine/fmt/scene_check.cpp engine/fmt/scene_convert.cpp"
)
declare -A functions=(
  [drvdep]="quon5shell.*(DemoDeviceDependenciesCheck|DriverFileExists)"
  [automation]="quon10automation.*(Integer|Trim|Word|DownUp|EventParse|OptionsParse|ScriptParse)"
)
# The suites whose allocation sweeps the campaign runs in full.
sweeps=("fw_tests ReadFailure.*" "v1db_tests LoadFailure.*" "soft_tests StartFailure.*"
        "game_tests LevelOpenFailure.*")

targets=("$@")
if (( ${#targets[@]} == 0 )); then
  mapfile -t targets < <(printf '%s\n' "${!max_len[@]}" | sort)
fi
for t in "${targets[@]}"; do
  [[ -n "${max_len[$t]:-}" ]] || { echo "campaign: no entry for target '$t' in fuzz/max_len.txt" >&2; exit 2; }
done

configure() { # dir, extra flags...
  local dir=$1
  shift
  [[ -f "$dir/build.ninja" ]] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUON_FUZZ=ON "$@" >/dev/null
}
# The coverage build goes on while the first targets run; whoever needs it
# first waits for it.
covbuilt() {
  flock "$covbuild/.lock" nice -n 10 cmake --build "$covbuild" --target "${fuzzers[@]}" \
    >"$covbuild/build.log" 2>&1 || { echo "campaign: the coverage build failed (see $covbuild/build.log)" >&2; return 1; }
}
# MINUTES 0: the sweeps alone.
(( minutes == 0 )) && targets=()
fuzzers=()
for t in "${targets[@]}"; do fuzzers+=("fuzz_$t"); done
if (( ${#fuzzers[@]} > 0 )); then
  configure "$build"
  cov_flags="-fprofile-instr-generate -fcoverage-mapping"
  configure "$covbuild" -DCMAKE_C_FLAGS="$cov_flags" -DCMAKE_CXX_FLAGS="$cov_flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate
  nice -n 10 cmake --build "$build" --target "${fuzzers[@]}"
  (covbuilt &)
fi

# Line coverage, in per cent, of the target's reader by the inputs of its
# corpus.
coverage() { # target
  local t=$1 bin=$covbuild/bin/fuzz_$1 prof
  covbuilt || { echo "?"; return; }
  prof=$(mktemp -d)
  (cd "$prof" && LLVM_PROFILE_FILE="$prof/%p.profraw" "$root/$bin" -runs=0 "$root/fuzz/corpus/$t" \
    >/dev/null 2>&1) || true
  llvm-profdata merge -sparse "$prof"/*.profraw -o "$prof/all.profdata"
  if [[ -n "${functions[$t]:-}" ]]; then
    # The lines the functions span, then the counts of those lines in the
    # file's own listing (where a lambda's lines have the lambda's counts).
    local spans
    spans=$(llvm-cov show -instr-profile="$prof/all.profdata" "$bin" -name-regex="${functions[$t]}" |
      awk -F'|' '!/\|/ && /:$/ { if (lo) print lo, hi; lo = hi = 0; next }
                 NF >= 3 { n = $1 + 0; if (!lo || n < lo) lo = n; if (n > hi) hi = n }
                 END { if (lo) print lo, hi }')
    llvm-cov show -instr-profile="$prof/all.profdata" "$bin" |
      awk -F'|' -v file="${sources[$t]}" -v spans="$spans" '
        BEGIN { n = split(spans, s, /[ \n]+/) }
        !/\|/ && /:$/ { here = ("/" substr($0, 1, length($0) - 1)) ~ ("/" file "$"); next }
        here && NF >= 3 && $2 ~ /[0-9]/ {
          line = $1 + 0
          for (i = 1; i < n; i += 2) if (line >= s[i] && line <= s[i + 1]) { l++; c += $2 + 0 > 0; break }
        }
        END { printf "%.1f", l ? 100 * c / l : 0 }'
  else
    # Rows of the files (named as the build saw them, so matched by their
    # ends): name, regions, missed, cover, functions, missed, cover, lines,
    # missed, cover, ...
    llvm-cov report -instr-profile="$prof/all.profdata" "$bin" |
      awk -v files="${sources[$t]}" 'BEGIN { n = split(files, f, /[ \n]+/) }
        { for (i = 1; i <= n; i++) if (f[i] != "" && ("/" $1) ~ ("/" f[i] "$")) { l += $8; m += $9 } }
        END { printf "%.1f", l ? 100 * (l - m) / l : 0 }'
  fi
  rm -rf "$prof"
}

# Adds a row after the table's last; the total is the target's executions
# over every campaign so far.
record() { # target seconds executions findings coverage
  local t=$1 seconds=$2 runs=$3 findings=$4 cov=$5
  (
    flock 9
    local before
    before=$(awk -F'|' -v t="$t" '$3 ~ ("^ *" t " *$") { n = $8 } END { gsub(/[ ,]/, "", n); print n + 0 }' "$readme")
    local rate=$(( seconds > 0 ? runs / seconds : 0 ))
    local row
    row=$(printf '| %s | %s | %s | %s | %s | %s%% | %s | %s |' "$(date -u +%F)" "$t" \
      "$(awk -v s="$seconds" 'BEGIN { printf "%.1f", s / 60 }')" "$runs" "$rate" "$cov" \
      "$((before + runs))" "$findings")
    awk -v row="$row" '/^<!-- campaign rows above -->$/ { print row } { print }' "$readme" >"$readme.new"
    mv "$readme.new" "$readme"
  ) 9>>"$build/readme.lock"
}

# Whether an input that timed out takes 3 s of processor time when run
# alone: the limit is on the clock, which a busy machine runs past.
hangs() { # fuzzer input
  local status=0
  (ulimit -t 3; exec timeout 1800 nice -n 19 "$1" "$2") >/dev/null 2>&1 || status=$?
  # Out of time on the clock (124) or of processor time (SIGKILL, SIGXCPU).
  (( status == 124 || status == 137 || status == 152 ))
}

run_target() { # target
  local t=$1 bin=$build/bin/fuzz_$1 corpus=fuzz/corpus/$1
  local found=$build/findings/$t new log
  new=$(mktemp -d)
  mkdir -p "$found" "$corpus"
  local start=$SECONDS deadline=$((SECONDS + minutes * 60)) runs=0 findings=0 left n status artifact
  while left=$((deadline - SECONDS)); (( left > 5 && findings < 5 )); do
    log=$build/fuzz_$t.log
    status=0
    # A run stopped inside its alarm (a busy machine can leave it waiting
    # there for good) is ended when its time is well past.
    timeout -s KILL $((left + 300)) nice -n 19 "$bin" -max_total_time="$left" -timeout=2 -max_len="${max_len[$t]}" -rss_limit_mb=2560 \
      -print_final_stats=1 -artifact_prefix="$found/" "$new" "$corpus" >"$log" 2>&1 || status=$?
    n=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
    runs=$((runs + ${n:-0}))
    if (( status != 0 )); then
      artifact=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
      if grep -q 'libFuzzer: timeout' "$log" && [[ -f "$artifact" ]] && ! hangs "$bin" "$artifact"; then
        echo "fuzz_$t: a timeout the input does not repeat on its own: the machine was busy"
        rm -f "$artifact"
        continue
      fi
      if grep -q 'ALARM: working on the last Unit' "$log" && [[ -z "$artifact" ]]; then
        echo "fuzz_$t: a timeout whose input was never written: the run stuck in its alarm and was ended"
        continue
      fi
      findings=$((findings + 1))
      cp "$log" "$found/finding-$findings.log"
      echo "fuzz_$t: finding $findings: $(grep -m1 -E 'ERROR|SUMMARY|timeout|deadly' "$log" || echo "exit $status")"
    fi
  done
  local seconds=$((SECONDS - start))
  # Seeds with names of their own (made by hand, or inputs of findings) stay;
  # the fuzzer's (named by their SHA-1) are chosen again from the old and
  # the new: the fewest that reach everything they reach.
  local old
  old=$(mktemp -d)
  find "$corpus" -maxdepth 1 -type f -regextype egrep -regex '.*/[0-9a-f]{40}' -exec mv -t "$old" {} +
  # Its limit is generous: a merge finds nothing, and on a busy machine a
  # tight one makes it start over and over.
  if ! nice -n 19 "$bin" -merge=1 -timeout=60 -max_len="${max_len[$t]}" -rss_limit_mb=2560 "$corpus" "$old" "$new" \
      >"$build/fuzz_$t.merge.log" 2>&1; then
    echo "fuzz_$t: merge failed (see $build/fuzz_$t.merge.log); the old corpus is kept"
    mv -n "$old"/* "$corpus"/ 2>/dev/null || true
  fi
  rm -rf "$new" "$old"
  local cov
  cov=$(coverage "$t")
  record "$t" "$seconds" "$runs" "$findings" "$cov"
  echo "fuzz_$t: $runs executions in ${seconds}s, $cov% of its lines, $findings findings"
}

for t in "${targets[@]}"; do
  run_target "$t" &
  while (( $(jobs -rp | wc -l) >= jobs )); do wait -n || true; done
done
wait

[[ "${FUZZ_SWEEP:-1}" == 0 ]] && exit 0
asan=build-asan
[[ -f "$asan/build.ninja" ]] || cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUON_SANITIZE=ON >/dev/null
suites=()
for s in "${sweeps[@]}"; do suites+=("${s%% *}"); done
nice -n 10 cmake --build "$asan" --target "${suites[@]}"
for s in "${sweeps[@]}"; do
  start=$SECONDS
  if QUON_ALLOC_SWEEP=full ASAN_OPTIONS=allocator_may_return_null=1 nice -n 19 "$asan/bin/${s%% *}" \
      --gtest_filter="${s#* }" >"$asan/sweep-${s%% *}.log" 2>&1; then
    echo "full allocation sweep ${s#* } passed in $((SECONDS - start))s"
  else
    echo "full allocation sweep ${s#* } FAILED (see $asan/sweep-${s%% *}.log)"
  fi
done
