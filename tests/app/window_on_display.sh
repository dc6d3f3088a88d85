#!/usr/bin/env bash
# The real window on a display of the test's own (Xvfb), used as a user
# would: the menu bar in its strip above the frame, the frame rate in the
# title, a menu opened by clicks, the About box closed with Enter, ALT-F4
# swallowed, and a termination signal that ends the program cleanly.
# Screenshots of the screen (ImageMagick's import) are kept in the build's
# test directory for a look.
set -euo pipefail
quon=$1
out_dir=$PWD/window_on_display
mkdir -p "$out_dir"
work=$(mktemp -d)
xvfb=
quon_pid=
cleanup() {
  [[ -n $quon_pid ]] && kill "$quon_pid" 2>/dev/null || true
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [[ -f $work/trace.txt ]] && grep -v menubar "$work/trace.txt" | tail -20 >&2
  exit 1
}

export QUON_ROOT=$work/root
export SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software
# On a display SDL loads the desktop's libraries (X11, D-Bus), whose blocks
# a sanitizer build reports as leaks at exit; the program's own are checked
# by the tests without a display.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
unset SDL_VIDEODRIVER

# A free display number, from the server itself.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")

"$quon" --trace "$work/trace.txt" >"$work/stdout" 2>"$work/stderr" &
quon_pid=$!
wid=$(timeout 20 xdotool search --sync --name "^Automa Demo" | head -1) || fail "no window"
eval "$(xdotool getwindowgeometry --shell "$wid")" # X Y WIDTH HEIGHT
[[ $WIDTH == 640 && $HEIGHT == 499 ]] || fail "window is ${WIDTH}x$HEIGHT, not 640 x (480 + menu strip)"

shot() { import -window root "$out_dir/$1.png"; }
# "r,g,b" of a pixel of a screenshot, in window coordinates.
pixel() {
  convert "$out_dir/$1.png" -format \
    "%[fx:round(255*p{$((X + $2)),$((Y + $3))}.r)],%[fx:round(255*p{$((X + $2)),$((Y + $3))}.g)],%[fx:round(255*p{$((X + $2)),$((Y + $3))}.b)]" info:
}
# Whether a pixel is what the game draws there in play (within rounding):
# its state box, 0x2108 widened from 16 bits, or black beside it.
near() {
  local r g b
  IFS=, read -r r g b <<<"$(pixel "$1" "$2" "$3")"
  ((r >= $4 - 2 && r <= $4 + 2 && g >= $5 - 2 && g <= $5 + 2 && b >= $6 - 2 && b <= $6 + 2))
}
state_box() { near "$1" "$2" "$3" 33 32 66; }
black() { near "$1" "$2" "$3" 0 0 0; }
click() { xdotool mousemove $((X + $1)) $((Y + $2)); sleep 0.3; xdotool click 1; sleep 0.5; }
trace_has() { grep -q -- "$1" "$work/trace.txt"; }

sleep 1
shot window
[[ $(pixel window 600 10) == "36,36,36" ]] || fail "no menu strip: $(pixel window 600 10)"
{ state_box window 100 69 && black window 600 470; } || fail "no frame below the strip: $(pixel window 100 69)"
title=$(xdotool getwindowname "$wid")
[[ $title == "Automa Demo       Frame rate : "* ]] || fail "title: $title"

# Device, then the device's popup: its entries open beside it.
click 55 9
xdotool mousemove $((X + 90)) $((Y + 33))
sleep 0.6
shot device_menu
state_box device_menu 90 33 && fail "the Device menu did not open"
black device_menu 240 33 && fail "the device's popup did not open"
xdotool key Escape
sleep 0.3
xdotool key Escape
sleep 0.3

# Help, About: a modal box over the dimmed last frame; Enter closes it.
click 230 9
click 245 29
trace_has "box Vexa Demo Framework: Press ALT-ENTER to toggle windowed/full screen" || fail "no About box"
shot about
state_box about 100 69 && fail "the frame is not dimmed under the box"
xdotool key Return
sleep 0.6
shot after_about
state_box after_about 100 69 || fail "the box did not close"

# File, Open: the dialog lists the levels' directory; a name typed without
# its extension and in another case is the file that is there, and the
# level loads.
cp "$QUON_ROOT/drive_c/quon/workdir/room.3ds" "$QUON_ROOT/drive_c/quon/workdir/hall.3ds"
click 20 9
click 30 29
shot open_dialog
xdotool type --delay 50 HALL
xdotool key Return
sleep 0.6
trace_has "dialog $QUON_ROOT/drive_c/quon/workdir/hall.3ds" || fail "the dialog did not give the file"
sleep 1
[[ -s $QUON_ROOT/drive_c/quon/data/pix.pix ]] || fail "the level did not load"
shot level

# ALT-F4 is the game's key: the window stays.
xdotool key alt+F4
sleep 0.5
kill -0 "$quon_pid" || fail "ALT-F4 closed the program"
trace_has "window destroyed" && fail "ALT-F4 destroyed the window"

# The system asking the program to end closes the window as its close box does.
kill -TERM "$quon_pid"
status=0
wait "$quon_pid" || status=$?
quon_pid=
[[ $status == 0 ]] || fail "exit status $status: $(cat "$work/stderr")"
trace_has "window destroyed" || fail "the window was not closed"
echo "screenshots in $out_dir"
