#!/usr/bin/env bash
# Mutation audit: each line of the list is a plausible one-line bug, put
# into a worktree of its own (never the caller's tree), built incrementally,
# its suites run, and taken out again; a mutation is killed when a test
# fails. Prints the table of killed and surviving mutations.
#
#   tests/mutate.sh [--list FILE] [--work DIR] [--only N[,N...]] [--check]
#
# A line of the list (tests/mutations.txt) has four fields separated by
# tabs: the file, the text (its first occurrence is replaced), the
# replacement, and a ctest regular expression of the suites that should
# catch it; '#' starts a comment line; "\t" and "\n" in a text are a tab
# and a line end. --check
# runs each mutation's suites on the unmutated code instead, so that a
# suite failing already is not counted as a kill. The worktree (default
# $XDG_CACHE_HOME/quon-mutate) keeps its build from run to run and is set to
# the caller's HEAD each time: commit what the audit should see.
set -euo pipefail
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
list=$repo/tests/mutations.txt
work=${XDG_CACHE_HOME:-$HOME/.cache}/quon-mutate
only=
check=0
while [[ $# -gt 0 ]]; do
  case $1 in
  --list) list=$(realpath "$2"); shift ;;
  --work) work=$2; shift ;;
  --only) only=,$2,; shift ;;
  --check) check=1 ;;
  -h | --help) sed -n 2,16p "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "mutate.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
[[ -r $list ]] || { echo "mutate.sh: cannot read $list" >&2; exit 2; }

head=$(git -C "$repo" rev-parse HEAD)
if [[ ! -e $work/.git ]]; then
  mkdir -p "$(dirname "$work")"
  git -C "$repo" worktree add --detach "$work" "$head" >/dev/null
fi
git -C "$work" checkout -q --detach --force "$head"
git -C "$work" clean -qfd -e build
build=$work/build
cmake -S "$work" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The file being mutated and its own bytes, put back however the run ends.
current=
saved=$(mktemp)
restore() {
  if [[ -n $current ]]; then
    cp "$saved" "$work/$current"
    current=
  fi
}
trap 'restore; rm -f "$saved"' EXIT
trap 'restore; exit 130' INT TERM

# The test programs behind a ctest expression: what has to be rebuilt.
targets() {
  ctest --test-dir "$build" -N -R "$1" --show-only=json-v1 2>/dev/null |
    python3 -c '
import json, os, sys
seen = set()
for t in json.load(sys.stdin).get("tests", []):
    cmd = t.get("command") or []
    if cmd:
        name = os.path.basename(cmd[0])
        if name not in ("bash", "sh", "cmake"):
            seen.add(name)
print(" ".join(sorted(seen)))'
}


# Puts the replacement for the first occurrence of the text ("\t" and "\n"
# being a tab and a line end); with --test, only says whether it is there.
mutation() {
  python3 - "$@" <<'PY'
import sys
path, old, new = sys.argv[1:4]
old, new = (t.replace("\\t", "\t").replace("\\n", "\n") for t in (old, new))
try:
    s = open(path, encoding="utf-8").read()
except OSError:
    sys.exit(1)
if old not in s:
    sys.exit(1)
if len(sys.argv) == 4:
    open(path, "w", encoding="utf-8").write(s.replace(old, new, 1))
PY
}

rows=()
killed=0 survived=0 broken=0 n=0
while IFS=$'\t' read -r file text replacement regex || [[ -n $file ]]; do
  [[ -z $file || $file == \#* ]] && continue
  n=$((n + 1))
  [[ -n $only && $only != *",$n,"* ]] && continue
  start=$(date +%s)
  if ! mutation "$work/$file" "$text" "$replacement" --test; then
    rows+=("$(printf '%3d  %-9s %4s  %s: text not found' "$n" "MISSING" "-" "$file")")
    broken=$((broken + 1))
    continue
  fi
  cp "$work/$file" "$saved"
  if ((!check)); then
    current=$file
    mutation "$work/$file" "$text" "$replacement"
  fi
  result=
  # Ninja sees a change by time: the restored file must look newer too.
  touch "$work/$file"
  if ! cmake --build "$build" --target $(targets "$regex") >"$work/mutate-build.log" 2>&1; then
    result=UNBUILT
  elif ctest --test-dir "$build" -R "$regex" -j2 --timeout 300 >"$work/mutate-test.log" 2>&1; then
    result=SURVIVED
  else
    result=KILLED
  fi
  restore
  touch "$work/$file"
  case $result in
  KILLED) killed=$((killed + 1)) ;;
  SURVIVED) survived=$((survived + 1)) ;;
  *) broken=$((broken + 1)) ;;
  esac
  ((check)) && result=$([[ $result == SURVIVED ]] && echo GREEN || echo "RED($result)")
  rows+=("$(printf '%3d  %-9s %4ss  %s: %s -> %s' "$n" "$result" "$(($(date +%s) - start))" "$file" \
    "${text:0:50}" "${replacement:0:50}")")
  echo "${rows[-1]}" >&2
done <"$list"

echo
printf '%s\n' "${rows[@]}"
total=$((killed + survived))
echo
if ((check)); then
  echo "checked $total: $survived green, $killed red, $broken not run"
  ((killed == 0 && broken == 0))
  exit
fi
echo "mutations $total: killed $killed, survived $survived ($((total ? killed * 100 / total : 0)) % killed); $broken not built or not found"
