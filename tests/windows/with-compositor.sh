#!/bin/sh
# with-compositor.sh <weston|kwin|mutter> <width>x<height> <scale> <command...>
#
# Runs a test program on a desktop compositor of its own, headless (drawing in
# memory, one output of the size given in the pixels its windows see, at the
# compositor's own scale where it has one: weston and KWin), with Qt on its wayland platform and the
# compositor's own window decorations left to it. KWin and mutter run in a
# private session bus. As root the compositor runs as nobody, in a runtime
# folder of its own; the program connects to its socket by its full path.
# A compositor that is not installed is a failure that names it. The test
# program learns which compositor it runs on from PIBO_COMPOSITOR; weston
# runs with its debug protocol. (sway:
# tests/support/with-wayland-display.sh.)
. "$(dirname "$0")/../support/display-session.sh"
list_without_display "$@"
compositor=$1
size=$2
scale=$3
shift 3
width=${size%x*}
height=${size#*x}
case "$compositor" in
  weston) program=weston ;;
  kwin) program=kwin_wayland ;;
  mutter) program=mutter ;;
  *) echo "with-compositor: no compositor named $compositor" >&2; exit 2 ;;
esac
if ! command -v "$program" >/dev/null 2>&1; then
  echo "with-compositor: $program is not installed (setup.sh installs it)" >&2
  exit 1
fi
dir=$(mktemp -d) || exit 1
chmod 755 "$dir"
server=
finish() {
  end_server "$server"
  rm -rf "$dir"
}
finish_on_signals
mkdir "$dir/compositor" "$dir/client" "$dir/home" && chmod 700 "$dir/compositor" "$dir/client" || { finish; exit 1; }
user=
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$dir/compositor" "$dir/home"
  user="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
socket=pibo-wayland
environment="-u QT_QPA_PLATFORM -u QT_SCALE_FACTOR -u WAYLAND_DISPLAY -u DISPLAY XDG_RUNTIME_DIR=$dir/compositor HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config"
case "$compositor" in
  weston)
    # With its debug protocol, whose scene graph (weston-debug) says where
    # it shows each window and its panel.
    (cd "$dir" && exec setsid env $environment $user weston --backend=headless-backend.so --socket="$socket" \
      --width="$width" --height="$height" --scale="$scale" --idle-time=0 --debug >"$dir/log" 2>&1) &
    ;;
  kwin)
    # A copy without the file capability the package gives it (to raise its
    # priority): a container that may not grant it refuses to run it at all.
    cp "$(command -v kwin_wayland)" "$dir/kwin_wayland" || { finish; exit 1; }
    (cd "$dir" && exec setsid env $environment $user dbus-run-session -- \
      "$dir/kwin_wayland" --virtual --no-lockscreen --no-global-shortcuts --no-kactivities --socket "$socket" \
      --width "$width" --height "$height" --scale "$scale" >"$dir/log" 2>&1) &
    ;;
  mutter)
    (cd "$dir" && exec setsid env $environment $user dbus-run-session -- \
      mutter --headless --wayland --no-x11 --wayland-display "$socket" --virtual-monitor "${width}x${height}" \
      >"$dir/log" 2>&1) &
    ;;
esac
server=$!
# The compositor is up once its socket is there (none of them says so
# otherwise); a compositor that ends before is a failure with its log.
tries=0
while [ ! -S "$dir/compositor/$socket" ]; do
  if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 300 ]; then
    echo "with-compositor: $program did not start:" >&2
    cat "$dir/log" >&2
    finish
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
run_test_child env XDG_RUNTIME_DIR="$dir/client" WAYLAND_DISPLAY="$dir/compositor/$socket" \
  QT_QPA_PLATFORM=wayland PIBO_COMPOSITOR="$compositor" "$@"
