#!/usr/bin/env bash
# Set-up for a Debian 12 machine.
#   bash setup.sh run    install what is missing, build, start the main program
#   bash setup.sh test   install what is missing, build, run every test
#   bash setup.sh test --sanitize
#                        the same, then the sanitized builds (clang) and their
#                        tests: address and undefined behaviour, then threads
#                        (always on CI, CI=true)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${PIBO_BUILD_DIR:-$here/build}"

packages=(
  build-essential cmake ninja-build ccache pkg-config libsqlite3-dev
  clang libclang-rt-14-dev llvm
  qt6-base-dev qt6-base-private-dev qt6-multimedia-dev qt6-webengine-dev libqt6sql6-sqlite libgl-dev qt6-translations-l10n
  libpcre2-dev zlib1g-dev libfontconfig-dev
  libgtest-dev libbenchmark-dev
  fonts-dejavu-core fonts-wqy-microhei fonts-liberation2 fonts-arphic-ukai
  xvfb xauth
  zip unzip sox libsox-fmt-all pulseaudio libpulse-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
  libmp3lame-dev libmp3lame0 ffmpeg lame espeak-ng python3
  wamerican wbritish
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav
  libgstreamer1.0-dev
)
# Only for the tests and benchmarks: other programs' RTF and HTML readers
# (a word processor's headless conversion among them), whose text the RTF
# import must find too and which read back what the writers write, the other
# zip reader that reads back what the zip writer writes, the PDF readers that
# check printed pages, and the hex
# decoder picture data is measured against; the X server's test extension
# that clicks the main window on a virtual display; a Wayland compositor
# that runs headless, with Qt's Wayland platform, the client library and
# protocol compiler our virtual pointer is built with, a virtual keyboard and
# the compositor's screenshots; the desktops' own compositors (weston, KWin,
# mutter) that maximise a window as they do on a desktop; xrandr, which cuts
# a virtual X screen into monitors, and xwininfo, which says where the X
# server shows a window; a Chinese font set
# other than ours; the other
# sound server (PipeWire with its PulseAudio server and session manager, on a
# bus of its own) that the sound tests run on besides PulseAudio, and its
# development files, which a sound card of the tests' own is built with; the tracer
# that refuses a system call (a full disk, a lock a network folder refuses);
# the SQLite shell the study records' load is measured against; ICU's
# charset detector, which the reading of text files is measured against.
test_packages=(unrtf pandoc poppler-utils xxd libxtst6 fonts-noto-cjk libreoffice-writer-nogui p7zip-full libicu-dev
  sway qt6-wayland libwayland-dev wtype grim weston kwin-wayland mutter x11-xserver-utils x11-utils
  pipewire pipewire-pulse wireplumber pipewire-bin libpipewire-0.3-dev dbus strace sqlite3)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build_all() {
  # Line tables and function names only (-g1): backtraces stay readable and
  # a cold build takes about a third less time than with full debug info.
  # On CI a compiler warning fails the build; on a user's machine it does not
  # (another compiler version may warn where ours does not).
  local werror=OFF
  if [ "${CI:-}" = "true" ]; then werror=ON; fi
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DPIBO_WERROR="$werror"
  cmake --build "$build" --parallel
}

# Runs the tests of the build folder dir. What ctest prints also goes to
# dir/ctest-output.log, this call's own: after a failed run, what each failed
# test said is read from there (ctest's LastTest.log is shared by every ctest
# call in the folder, one a test makes among them). Whatever the tests left
# running is ended first.
run_tests() {
  local dir="$1" log="$1/ctest-output.log" status=0
  rm -f "$log"
  ctest --test-dir "$dir" --output-on-failure --output-log "$log" --parallel "$(nproc)" --timeout 300 \
    "${resources[@]}" || status=$?
  end_what_the_tests_left
  [ "$status" -eq 0 ] || explain_failures "$log"
  return "$status"
}

# After a failed run, what each failed test said went wrong, once more at the
# very end, where a log cut to its last lines still shows it: GoogleTest's
# failures with their messages, a sanitizer's report, a fatal error; for a
# test that printed none of these (a crash, a time-out), its last lines.
explain_failures() {
  local log="$1"
  [ -f "$log" ] || return 0
  echo "---- what the failed tests said"
  awk -v most=40 '
    function finish(   i) {
      if (name == "")
        return
      if (++told > most) {
        more = more " " name
        name = ""
        return
      }
      print name " (" status "):"
      if (picked == 0)
        for (i = (n > 10 ? n - 9 : 1); i <= n; i++)
          print "  " last[i % 10]
      else
        for (i = 1; i <= picked; i++)
          print "  " pick[i]
      name = ""
    }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      finish()
      line = $0
      sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", line)
      if (match(line, /\*\*\*[A-Za-z]/) && line !~ /\*\*\*Skipped/) {
        name = line
        sub(/ .*/, "", name)
        # After the dots: "***Failed", "***Timeout", "Subprocess
        # aborted***Exception:", ...
        status = line
        sub(/ +[0-9.]+ sec$/, "", status)
        split(status, parts, /\*\*\*/)
        sub(/^.*\.\.+ */, "", parts[1])
        status = parts[1] != "" ? parts[1] : parts[2]
        n = 0; picked = 0; left = 0
      }
      next
    }
    name == "" { next }
    /^ +Start +[0-9]+: / || /^[0-9]+% tests passed/ { finish(); next }
    {
      if ($0 != "")
        last[++n % 10] = $0
      if (/: Failure$/)
        left = 20
      else if (/ERROR: [A-Za-z]+Sanitizer|WARNING: ThreadSanitizer|runtime error:|terminate called|Check failed|QFATAL|^FATAL/)
        left = 8
      else if (left > 0 && /^\[/)
        left = 0
      if (left > 0 && picked < 30) {
        pick[++picked] = $0
        left--
      }
    }
    END {
      finish()
      if (more != "")
        print "and more failed tests, said in " FILENAME ":" more
    }
  ' "$log"
}

# Every process the tests start carries the run's mark in its environment
# (PIBO_TEST_RUN), also one that its starter left behind (a daemon, a bus
# whose starter ended): what still carries it once ctest is done is named
# and ended, so that the test command leaves nothing running. The tests and
# their scripts end what they start, also when they fail or are killed at
# their time limit (CTest kills a test's whole tree): a process named here is
# a fault of whatever started it.
end_what_the_tests_left() {
  [ -n "${PIBO_TEST_RUN:-}" ] || return 0
  local file pid left=()
  # grep without the mark, so as not to find itself.
  for file in $(env -u PIBO_TEST_RUN grep -lzxF "PIBO_TEST_RUN=$PIBO_TEST_RUN" /proc/[0-9]*/environ 2>/dev/null); do
    pid="${file#/proc/}"
    left+=("${pid%/environ}")
  done
  [ ${#left[@]} -gt 0 ] || return 0
  echo "warning: ${#left[@]} processes the tests started were still running; ending them:" >&2
  ps -o pid=,args= -p "$(IFS=,; echo "${left[*]}")" >&2 || true
  kill -TERM "${left[@]}" 2>/dev/null || true
  wait_for_their_end "${left[@]}" || kill -KILL "${still_running[@]}" 2>/dev/null || true
}

# Waits (5 s at most) until the processes named have ended (one that ended
# and waits for its parent to take its end, a zombie, has ended): false, with
# those still running in still_running, when some have not.
still_running=()
wait_for_their_end() {
  local pid stat
  for _ in $(seq 1 50); do
    still_running=()
    for pid in "$@"; do
      stat="$(cat "/proc/$pid/stat" 2>/dev/null)" || continue
      stat="${stat##*) }"
      [ "${stat%% *}" = Z ] || still_running+=("$pid")
    done
    [ ${#still_running[@]} -gt 0 ] || return 0
    sleep 0.1
  done
  return 1
}

# The sanitized builds, each in a folder of its own beside the build: only the
# libraries and test programs of their lists (cmake/Sanitize.cmake), with
# clang, optimised a little (-O1) to keep the build short.
sanitized_tests() {
  local kind dir
  for kind in address thread; do
    dir="$build-$kind"
    CC=clang CXX=clang++ cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
      -DPIBO_SANITIZE="$kind"
    cmake --build "$dir" --parallel --target pibo_sanitized_tests
    run_tests "$dir" || return $?
  done
}

# The sound tests play through PulseAudio; without a sound card, a null sink
# and a null source stand in. A server takes 64 connections and every test
# process a few, so there is a server for each twelve tests that run at once:
# CTest gives each test one of them (the resource file below; the test's main
# turns it into PULSE_SERVER). They go when the run ends.
sound_folder=""
stop_sound_servers() {
  [ -n "$sound_folder" ] || return 0
  local file pids=()
  for file in "$sound_folder"/*/pid; do
    [ -f "$file" ] && pids+=("$(cat "$file")")
  done
  if [ ${#pids[@]} -gt 0 ]; then
    kill "${pids[@]}" 2>/dev/null || true
    # Ended before the run ends (a daemon: not a child to wait for).
    wait_for_their_end "${pids[@]}" || kill -KILL "${still_running[@]}" 2>/dev/null || true
  fi
  rm -rf "$sound_folder"
}

start_sound_servers() {
  local count=$(( ($(nproc) + 11) / 12 )) i dir up=0 entries=""
  sound_folder="$(mktemp -d "${TMPDIR:-/tmp}/pibo-sound.XXXXXX")"
  # Also when the run is broken off (a signal ends bash through its exit
  # trap), after what the tests left.
  trap 'end_what_the_tests_left; stop_sound_servers' EXIT
  for i in $(seq 0 $((count - 1))); do
    dir="$sound_folder/s$i"
    mkdir -p "$dir"
    PULSE_RUNTIME_PATH="$dir" PULSE_STATE_PATH="$dir" pulseaudio -n --daemonize=yes --use-pid-file=yes \
      --exit-idle-time=-1 --log-target=file:"$dir/log" \
      -L "module-null-sink sink_name=nullsink" \
      -L "module-null-source source_name=nullsrc" \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" >/dev/null 2>&1 || true
    for _ in $(seq 1 50); do
      pactl -s "unix:$dir/native" info >/dev/null 2>&1 && break
      sleep 0.1
    done
    if pactl -s "unix:$dir/native" info >/dev/null 2>&1; then
      up=$((up + 1))
      entries="$entries${entries:+, }{\"id\": \"s$i\", \"slots\": 12}"
    fi
  done
  if [ "$up" -eq 0 ]; then
    # On CI the sound tests must run: without a server they would only skip.
    if [ "${CI:-}" = "true" ]; then
      echo "error: no PulseAudio sound server could be started (CI=true): the sound tests cannot run" >&2
      return 1
    fi
    echo "warning: no sound server; the sound tests will be skipped" >&2
    return 0
  fi
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"sound": [%s]}]}\n' "$entries" >"$sound_folder/resources.json"
  export PIBO_TEST_SOUND_SERVERS="$sound_folder"
  unset PULSE_SERVER
  resources=(--resource-spec-file "$sound_folder/resources.json")
}
resources=()

case "${1:-}" in
  run)
    install_missing
    build_all
    cd "$build/bin"
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      exec xvfb-run -a -s "-screen 0 1280x800x24" ./pibozunexc
    fi
    exec ./pibozunexc
    ;;
  test)
    packages+=("${test_packages[@]}")
    install_missing
    build_all
    start_sound_servers
    export QT_QPA_PLATFORM=offscreen
    # This run's own mark (end_what_the_tests_left).
    export PIBO_TEST_RUN="$$.$(date +%s%N)"
    run_tests "$build" || exit $?
    if [ "${CI:-}" = "true" ] || [ "${2:-}" = "--sanitize" ]; then
      sanitized_tests
    fi
    ;;
  *)
    echo "usage: bash setup.sh run|test [--sanitize]" >&2
    exit 2
    ;;
esac
