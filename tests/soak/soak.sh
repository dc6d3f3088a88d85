#!/usr/bin/env bash
# A soak of the real program on a display of its own (Xvfb): cycles of
# opening the sample level, a big level and a corrupt one, the light
# editor's keys, a panel opened and dragged, VUE import, Texture mapping and
# Bilinear off and on, Stretch and Normal, ALT-ENTER and back and a device
# mode change, for FRAMES frames. After each cycle the program traces its
# resident memory and the frames it drew and presented.
#
#   soak.sh [--opens-only] [--no-display] [--growth KB] QUON FRAMES BIG_LEVEL
#
# Fails when the program fails or reports an error, when a frame drawn is
# not presented, or when the resident memory grows by more than KB (default
# 0: no check) from one cycle to the next after the second. --opens-only
# cycles through the level opens alone, with no restart between them: what
# each open keeps by design shows there. --no-display runs on SDL's dummy
# video instead of Xvfb (nothing is presented there): the leak check then
# sees the program alone, without the desktop's libraries. The figures go to
# standard output.
set -euo pipefail
opens_only=0
display=1
growth=0
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
  --opens-only) opens_only=1 ;;
  --no-display) display=0 ;;
  --growth) growth=$2; shift ;;
  *) echo "soak.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[[ $# -eq 3 ]] || { sed -n 9p "$0" >&2; exit 2; }
quon=$1 frames=$2 big=$3
work=$(mktemp -d)
xvfb=
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
  # SOAK_KEEP=DIR keeps the script, the trace and the program's output.
  [[ -n ${SOAK_KEEP:-} ]] && cp "$work"/{script.txt,trace.txt,stdout,stderr,*.png} "$SOAK_KEEP"/ 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

export QUON_ROOT=$work/root
export SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software
unset SDL_VIDEODRIVER
# The desktop's libraries keep blocks to the end; the program's own leaks
# are still reported.
printf 'leak:libX11\nleak:libXcursor\nleak:libXi\nleak:libXrandr\nleak:libxkbcommon\nleak:libxcb\nleak:libdbus\nleak:libSDL2\nleak:libfontconfig\nleak:libGLX\nleak:libEGL\nleak:libGL\n' \
  >"$work/lsan.supp"
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp
# SDL opens the X extensions' libraries itself and closes them at the end,
# before the leak check could name them: loaded from the start, they stay.
preload=
for lib in libX11.so.6 libXext.so.6 libXcursor.so.1 libXi.so.6 libXfixes.so.3 libXrandr.so.2 libXss.so.1 \
  libXinerama.so.1 libXrender.so.1 libxkbcommon.so.0; do
  path=$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64/ && !p {p = $NF} END {print p}')
  [[ -n $path ]] && preload=${preload:+$preload:}$path
done
asan=$(ldd "$quon" | awk '/libasan/ {print $3}')
preload=$asan${asan:+${preload:+:}}$preload
run_quon() { LD_PRELOAD=$preload "$quon" "$@"; }

if ((display)); then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [[ $(wc -l <"$work/display" 2>/dev/null) -ge 1 ]] && break; sleep 0.2; done
  [[ $(wc -l <"$work/display") -ge 1 ]] || fail "Xvfb did not start"
  export DISPLAY=:$(head -1 "$work/display")
else
  export SDL_VIDEODRIVER=dummy
fi

# The first start installs the sample level.
run_quon --frames 1 >/dev/null 2>"$work/install.err" || fail "first start: $(cat "$work/install.err")"
levels=$QUON_ROOT/drive_c/quon/workdir
cp "$big" "$levels/big.3ds"
for tga in "$(dirname "$big")"/*.tga; do [[ -e $tga ]] && cp "$tga" "$levels/"; done
# A named object with neither mesh, light nor camera.
printf 'MM\x16\x00\x00\x00==\x10\x00\x00\x00\x00\x40\x0a\x00\x00\x00box\x00' >"$levels/corrupt.3ds"

# The script, a cycle at a time.
f=30
ev() { echo "$f $*"; f=$((f + 1)); }
wait_() { f=$((f + $1)); }
key() { ev key "$1" down; ev key "$1" up; }
click() { ev mouse "$2" "$3"; ev button "$1" down; ev button "$1" up; }
open() { ev dialog "$1"; ev menu 57601; wait_ "$2"; }
# Edit, the main panel, its Edit sub-panel and the item (0 lights, 1
# animation), as a player reaches them from play.
editor_item() {
  key E; click right 320 240; ev mouse 409 266
  click left 440 $((266 + 11 * $1)); ev mouse 570 440; wait_ 1
}
# The first cycle's shots, for a look.
shot() { ((f < 600)) && ev shot "$work/$1.png"; return 0; }
# ALT-ENTER and a mode change restart the game: it is in play again after.
cycle() {
  open "$levels/room.3ds" 40; shot room
  open "$levels/big.3ds" 60; shot big
  open "$levels/corrupt.3ds" 30; shot corrupt
  open "$levels/room.3ds" 40
  ((opens_only)) && return
  # The animation panel's Import VUE.
  editor_item 1; click right 320 240; wait_ 1; shot animation_menu; click left 322 299; wait_ 10; shot vue
  ev key Alt+Enter down; ev key Alt+Enter up; wait_ 40
  ev key Alt+Enter down; ev key Alt+Enter up; wait_ 40
  open "$levels/room.3ds" 40
  editor_item 0
  for k in E W T A S D P L O K I J Z X C V E; do key "$k"; done
  shot lights
  # The light editor's panel opened and dragged by its title.
  click right 320 240; ev mouse 330 230; ev button left down
  for d in 20 40 60 80; do ev mouse $((330 + d)) $((230 + d / 2)); done
  ev button left up; wait_ 2; shot dragged
  for m in 40007 40007 40006 40006; do ev menu $m; wait_ 5; done
  ev menu 40003; wait_ 10; shot stretch; ev menu 40002; wait_ 10
  ev menu 702; wait_ 40; ev menu 700; wait_ 40
}
{
  while ((f < frames - 10)); do
    cycle
    ev memory
  done
} >"$work/script.txt"
((f < frames)) || frames=$((f + 1))

start=$(date +%s)
status=0
run_quon --frames "$frames" --script "$work/script.txt" --trace "$work/trace.txt" \
  >"$work/stdout" 2>"$work/stderr" || status=$?
seconds=$(($(date +%s) - start))
grep -E "ERROR|Sanitizer|runtime error|leak" "$work/stderr" >&2 && fail "the sanitizer reported"
((status == 0)) || { tail -20 "$work/stderr" >&2; fail "the program ended with status $status"; }
grep -q "box .*Failure\|box .*Warning" "$work/trace.txt" && {
  grep "box " "$work/trace.txt" | sort | uniq -c | head >&2
  fail "the program showed failure or warning boxes"
}

echo "frames $frames in $seconds s"
cycle_n=0
previous=
while read -r frame _ kb _ _ drawn _ _ unshown _; do
  cycle_n=$((cycle_n + 1))
  echo "cycle $cycle_n frame $frame resident $kb kB, $drawn frames drawn, $unshown not presented" \
    "${previous:+growth $((kb - previous)) kB}"
  ((unshown == 0 || !display)) || fail "cycle $cycle_n: $unshown of $drawn frames drawn were not presented"
  if ((growth > 0 && cycle_n > 2 && kb - previous > growth)); then
    fail "cycle $cycle_n: resident memory grew by $((kb - previous)) kB (at most $growth)"
  fi
  previous=$kb
done < <(grep -E '^[0-9]+ memory ' "$work/trace.txt")
((cycle_n > 0)) || fail "no cycle ended"

# What the cycles did, so that a script gone astray is not a quiet pass
# (the first cycle's shots are kept with SOAK_KEEP, for a look).
answered=$(grep -c " dialog .*\.3ds$" "$work/trace.txt" || true)
full=$(grep -c " fullscreen on" "$work/trace.txt" || true)
echo "levels opened $answered; full screen $full times"
((answered >= (opens_only ? 4 : 5) * cycle_n)) || fail "the cycles did not open their levels"
((opens_only || full >= 2 * cycle_n)) || fail "ALT-ENTER and the mode change did not reach full screen"
