#!/bin/sh
# Runs a test program on a virtual X display of its own, with Qt on it (the
# web engine needs a display; offscreen it cannot draw). The X server picks a
# free display itself and names it once it listens (-displayfd), so that runs
# started at the same moment never take the same display. Its screen is
# 1280 x 800, or PIBO_X_SCREEN (width x height x depth). Listing the tests
# needs no display.
. "$(dirname "$0")/display-session.sh"
list_without_display "$@"
dir=$(mktemp -d) || exit 1
xvfb=
finish() {
  end_server "$xvfb"
  rm -rf "$dir"
}
finish_on_signals
mkfifo "$dir/display" || { finish; exit 1; }
(exec setsid Xvfb -displayfd 3 -screen 0 "${PIBO_X_SCREEN:-1280x800x24}" -nolisten tcp 3>"$dir/display" 2>"$dir/log") &
xvfb=$!
number=
read -r number <"$dir/display"
if [ -z "$number" ]; then
  echo "with-x-display: the X server did not start:" >&2
  cat "$dir/log" >&2
  finish
  exit 1
fi
run_test_child env DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@"
