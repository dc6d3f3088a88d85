#!/usr/bin/env bash
# The real window on a display of the test's own (Xvfb), used as a user
# would: the menu bar in its strip above the frame, the frame rate in the
# title, a menu opened by clicks, the About box closed with Enter, ALT-F4
# swallowed, View > Stretch showing the small back buffer over the whole
# frame with the pointer under the mouse, and a termination signal that ends
# the program cleanly even right after a click. Screenshots of the screen
# (ImageMagick's import) are kept in the build's test directory for a look.
# The program draws at its own pace: every check waits for what it looks for,
# at most ten seconds, so a busy machine is never a failure.
set -euo pipefail
quon=$1
out_dir=$PWD/window_on_display
mkdir -p "$out_dir"
work=$(mktemp -d)
trace=$work/trace.txt # of the program being tried
xvfb=
quon_pid=
cleanup() {
  [[ -n $quon_pid ]] && kill -9 "$quon_pid" 2>/dev/null || true
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [[ -f $trace ]] && grep -v menubar "$trace" | tail -20 >&2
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
# A check run again until it passes, for ten seconds at most.
eventually() {
  local _
  for _ in $(seq 50); do "$@" && return 0; sleep 0.2; done
  return 1
}

# A free display number, from the server itself; it is written with its line
# end once the server is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
display_ready() { [[ $(wc -l <"$work/display") -ge 1 ]]; }
eventually display_ready || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$work/display")

"$quon" --trace "$work/trace.txt" >"$work/stdout" 2>"$work/stderr" &
quon_pid=$!
wid=$(timeout 60 xdotool search --sync --name "^Automa Demo" | head -1) || fail "no window"
eval "$(xdotool getwindowgeometry --shell "$wid")" # X Y WIDTH HEIGHT
[[ $WIDTH == 640 && $HEIGHT == 499 ]] || fail "window is ${WIDTH}x$HEIGHT, not 640 x (480 + menu strip)"

shot() { import -window root "$out_dir/$1.png"; }
# "r,g,b" of a pixel of a screenshot, in window coordinates.
pixel() {
  convert "$out_dir/$1.png" -format \
    "%[fx:round(255*p{$((X + $2)),$((Y + $3))}.r)],%[fx:round(255*p{$((X + $2)),$((Y + $3))}.g)],%[fx:round(255*p{$((X + $2)),$((Y + $3))}.b)]" info:
}
# Whether a pixel is what the game draws there in play (within rounding):
# its state box, 0x2108 widened from 16 bits, or black beside it, or white.
near() {
  local r g b
  IFS=, read -r r g b <<<"$(pixel "$1" "$2" "$3")"
  ((r >= $4 - 2 && r <= $4 + 2 && g >= $5 - 2 && g <= $5 + 2 && b >= $6 - 2 && b <= $6 + 2))
}
state_box() { near "$1" "$2" "$3" 33 32 66; }
black() { near "$1" "$2" "$3" 0 0 0; }
white() { near "$1" "$2" "$3" 255 255 255; }
click() { xdotool mousemove $((X + $1)) $((Y + $2)); sleep 0.3; xdotool click 1; sleep 0.3; }
trace_has() { grep -q -- "$1" "$trace"; }
# Help, then About once the popup shows it.
help_open() { shot help && ! black help 245 29; }
about() {
  click 230 9
  eventually help_open || fail "the Help menu did not open"
  click 245 29
}

# The first frame below the menu strip, and the frame rate in the title.
first_frame() {
  shot window && [[ $(pixel window 600 10) == "36,36,36" ]] && state_box window 100 69 && black window 600 470
}
eventually first_frame || fail "no menu strip and frame below it: $(pixel window 600 10) and $(pixel window 100 69)"
rate_in_title() { [[ $(xdotool getwindowname "$wid") == "Automa Demo       Frame rate : "* ]]; }
eventually rate_in_title || fail "title: $(xdotool getwindowname "$wid")"

# Device, then the device's popup: its entries open beside it.
click 55 9
xdotool mousemove $((X + 90)) $((Y + 33))
device_menu() { shot device_menu && ! state_box device_menu 90 33 && ! black device_menu 240 33; }
eventually device_menu || fail "the Device menu and the device's popup did not open"
xdotool key Escape
sleep 0.3
xdotool key Escape
menu_closed() { shot menu_closed && state_box menu_closed 90 33; }
eventually menu_closed || fail "Escape did not close the menus"

# Help, About: a modal box over the dimmed last frame; Enter closes it.
about
eventually trace_has "box Vexa Demo Framework: Press ALT-ENTER to toggle windowed/full screen" || fail "no About box"
dimmed() { shot about && ! state_box about 100 69; }
eventually dimmed || fail "the frame is not dimmed under the box"
xdotool key Return
undimmed() { shot after_about && state_box after_about 100 69; }
eventually undimmed || fail "the box did not close"

# File, Open: the dialog lists the levels' directory; a name typed without
# its extension and in another case is the file that is there, and the
# level loads.
cp "$QUON_ROOT/drive_c/quon/workdir/room.3ds" "$QUON_ROOT/drive_c/quon/workdir/hall.3ds"
click 20 9
click 30 29
dialog_open() { shot open_dialog && ! state_box open_dialog 100 69; }
eventually dialog_open || fail "the dialog did not open"
xdotool type --delay 50 HALL
xdotool key Return
eventually trace_has "dialog $QUON_ROOT/drive_c/quon/workdir/hall.3ds" || fail "the dialog did not give the file"
level_saved() { [[ -s $QUON_ROOT/drive_c/quon/data/pix.pix ]]; }
eventually level_saved || fail "the level did not load"
shot level

# ALT-F4 is the game's key: the window stays.
xdotool key alt+F4
sleep 0.5
kill -0 "$quon_pid" || fail "ALT-F4 closed the program"
trace_has "window destroyed" && fail "ALT-F4 destroyed the window"

# View, Stretch 200x200: the 200 x 200 back buffer fills the frame, and the
# game's pointer is drawn under the mouse, as much larger.
click 130 9
click 160 72
# Arrow pixels of the back buffer and the window pixels they cover: the tip
# (150, 150) black, over 480-482 and 19 + 360-364; (151, 152) white, over
# 484-485 and 19 + 365-366; (152, 155) white, over 487-489 and 19 + 372-373;
# (150, 157) black, over 480-482 and 19 + 377-378.
# A move the game does not see while the menu still has the mouse is made
# again.
stretched() {
  xdotool mousemove $((X + 470)) $((Y + 370)) mousemove $((X + 480)) $((Y + 19 + 360))
  sleep 0.2
  shot stretched && black stretched 481 380 && white stretched 485 385 && white stretched 488 391 &&
    black stretched 481 396
}
eventually stretched || fail "the stretched frame is not shown: $(pixel stretched 485 385), $(pixel stretched 488 391)"

# A click in the frame, then the system asking the program to end: it closes
# the window as its close box does, with no frame to wait for.
xdotool mousemove $((X + 320)) $((Y + 250)) click 1
kill -TERM "$quon_pid"
ended() { ! kill -0 "$quon_pid" 2>/dev/null; }
eventually ended || fail "the program did not end on SIGTERM after a click"
status=0
wait "$quon_pid" || status=$?
quon_pid=
[[ $status == 0 ]] || fail "exit status $status: $(cat "$work/stderr")"
trace_has "window destroyed" || fail "the window was not closed"

# A game that never shows a frame: the window is drawn all the same, its
# menus answer, and a click never keeps the program from ending.
PROBE_NO_PRESENT=1 "$(dirname "$quon")/shell_probe" --trace "$work/probe_trace.txt" >/dev/null 2>"$work/stderr" &
quon_pid=$!
trace=$work/probe_trace.txt
wid=$(timeout 60 xdotool search --sync --name "^Probe" | head -1) || fail "no window for the probe: $(cat "$work/stderr")"
eval "$(xdotool getwindowgeometry --shell "$wid")"
strip_drawn() { shot no_frame && [[ $(pixel no_frame 600 10) == "36,36,36" ]]; }
eventually strip_drawn || fail "the window of a game with no frame is not drawn"
about
eventually trace_has "box Vexa Demo Framework" || fail "no About box in a window with no frame"
xdotool key Return
xdotool mousemove $((X + 320)) $((Y + 250)) click 1
kill -TERM "$quon_pid"
eventually ended || fail "the program with no frame did not end on SIGTERM after a click"
wait "$quon_pid" || fail "the program with no frame ended with status $?"
quon_pid=
echo "screenshots in $out_dir"
