#!/bin/sh
# Runs a test program on a Wayland compositor of its own (sway, headless,
# drawing in memory), with Qt on its wayland platform. Windows float and are
# placed by the compositor, as GNOME and KDE place them; a window asking to
# be activated (from a click or key the user just gave) is focused, as those
# desktops do. Sway refuses to run as root: as root it runs as nobody, in a
# runtime folder of its own that the test (root) can still reach. The
# compositor says where its sockets are once it is up, through a pipe. The
# output is 1280 x 800, as the X server's of with-x-display.sh. Listing the
# tests needs no compositor.
. "$(dirname "$0")/display-session.sh"
list_without_display "$@"
dir=$(mktemp -d) || exit 1
chmod 755 "$dir"
sway=
keyboard=
finish() {
  if [ -n "$keyboard" ]; then
    kill "$keyboard" 2>/dev/null
    wait "$keyboard" 2>/dev/null
  fi
  end_server "$sway"
  rm -rf "$dir"
}
finish_on_signals
mkdir "$dir/compositor" "$dir/client" && chmod 700 "$dir/compositor" "$dir/client" || { finish; exit 1; }
mkfifo "$dir/ready" || { finish; exit 1; }
cat >"$dir/config" <<CONFIG
xwayland disable
output HEADLESS-1 resolution 1280x800 position 0,0
default_border none
default_floating_border none
for_window [app_id=".*"] floating enable
focus_on_window_activation focus
focus_follows_mouse no
exec sh -c 'echo "\$WAYLAND_DISPLAY \$SWAYSOCK" >"$dir/ready"'
CONFIG
chmod 644 "$dir/config"
user=
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$dir/compositor" "$dir/ready"
  user="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
(cd "$dir" && XDG_RUNTIME_DIR="$dir/compositor" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_RENDERER=pixman exec setsid $user sway -c "$dir/config" >"$dir/log" 2>&1) &
sway=$!
display= socket=
read -r display socket <"$dir/ready"
if [ -z "$socket" ]; then
  echo "with-wayland-display: the compositor did not start:" >&2
  cat "$dir/log" >&2
  finish
  exit 1
fi
case "$display" in
  /*) ;;
  *) display="$dir/compositor/$display" ;;
esac
# A keyboard plugged in for as long as the compositor runs (a virtual one
# that types nothing): the seat has keys from the start, so that clients
# listen for them, and the keys typed by a test (wtype, which makes a
# keyboard of its own each time) reach the window that has the focus.
XDG_RUNTIME_DIR="$dir/client" WAYLAND_DISPLAY="$display" wtype -s 2147483647 &
keyboard=$!
run_test_child env XDG_RUNTIME_DIR="$dir/client" WAYLAND_DISPLAY="$display" SWAYSOCK="$socket" \
  QT_QPA_PLATFORM=wayland QT_WAYLAND_DISABLE_WINDOWDECORATION=1 "$@"
