# What with-x-display.sh and with-wayland-display.sh share (sourced by them):
# the listing of the tests, which needs no display; the traps that end the
# display server; and the test program run as a child that a signal to the
# script ends too. Each script defines finish, which stops its server and
# removes its folder.

# Lists the tests at once when asked to.
list_without_display() {
  for arg in "$@"; do
    case "$arg" in
      --gtest_list_tests) exec "$@" ;;
    esac
  done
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
