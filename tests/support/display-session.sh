# What with-x-display.sh, with-wayland-display.sh and with-compositor.sh
# share (sourced by them): the listing of the tests, which needs no display;
# the end of a display server with everything it started; the traps that end
# the display server; and the test program run as a child that a signal to
# the script ends too. Each script defines finish, which stops its server and
# removes its folder.

# Lists the tests at once when asked to.
list_without_display() {
  for arg in "$@"; do
    case "$arg" in
      --gtest_list_tests) exec "$@" ;;
    esac
  done
}

# A script starts its server in a session of its own, whose id is the
# server's process id (`(exec setsid program ...) &`: the background shell is
# no group leader, so setsid starts none and the program keeps its id). This
# ends that session's process group, the server and whatever it started
# (the bus of dbus-run-session and the compositor under it, a compositor's
# own clients), and waits for the server: a server that ends leaves its
# children running, and a session bus's end does not end the compositor on
# it. A server still running 30 s after the TERM is killed with them, and
# says so on the test's error output (the test's own outcome stands): a
# server that never ended held its test to its time limit after it had
# passed.
end_server() {
  [ -n "$1" ] || return 0
  kill -TERM "-$1" 2>/dev/null
  # The watchdog is a session of its own too: its sleep goes with it.
  (exec setsid sh -c 'sleep 30; echo "display server $0 did not end on TERM: killed" >&2; kill -KILL "-$0"' "$1") &
  watchdog=$!
  wait "$1" 2>/dev/null
  kill -KILL "$watchdog" "-$watchdog" 2>/dev/null
  wait "$watchdog" 2>/dev/null
  kill -KILL "-$1" 2>/dev/null
}

# A signal ends the script and its server.
finish_on_signals() {
  trap 'finish; exit 143' TERM
  trap 'finish; exit 130' INT
}

# Runs the command as a child (a signal ends it first), then finish, and
# exits with its status.
run_test_child() {
  "$@" &
  child=$!
  trap 'kill "$child" 2>/dev/null; wait "$child"; finish; exit 143' TERM
  trap 'kill "$child" 2>/dev/null; wait "$child"; finish; exit 130' INT
  wait "$child"
  status=$?
  finish
  exit "$status"
}
