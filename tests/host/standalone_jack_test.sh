#!/usr/bin/env bash
# Starts the standalone program without an X display first (it must say so, end with status 1
# and change no file), then under Xvfb against a JACK server on the dummy driver, checks it
# opened the JACK device (its ports exist and are connected), then sends SIGTERM and checks it
# quits with status 0 through the normal path, which writes the plug-in state to its settings.
# It also sends a tone through the program with a JACK client of ours, checks that a second
# start hands over and ends, and keeps a screenshot of the window.
# Usage: standalone_jack_test.sh PROGRAM PRODUCT_NAME LOOPBACK_CLIENT ARTEFACT_DIR
# Everything it starts is stopped on exit; every wait is bounded.
#
# The program lets one copy run per machine: JUCE's single-copy lock is a file in /var/tmp, not
# in the home this script makes. So runs of this script on one machine (other build trees,
# parallel test runs) take turns on a lock of their own, and a copy started outside the tests is
# reported as such instead of being taken for a program that cannot start.
set -euo pipefail

if [ -z "${PYRANE_STANDALONE_TURN:-}" ]; then
    export PYRANE_STANDALONE_TURN=1
    exec flock --close --wait 200 /var/tmp/pyrane-standalone-jack-test.lock bash "$0" "$@"
fi

program=$1
name=$2
loopback=$3
artefacts=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/pyrane-standalone.XXXXXX")
pids=() # started processes, stopped last first

# running PID: the process exists and has not exited (an exited child stays a zombie until waited).
running() {
    [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -c1)" != Z ]
}

stop() {
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            running "$pid" || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do
        [ -f "$log" ] && { echo "--- $(basename "$log")"; cat "$log"; }
    done
    exit 1
}

# jack_query: jack_lsp, given up after a few seconds. Under load a query has been seen to hang in
# the JACK client library for minutes, which held the whole test; the polling loop tries again.
jack_query() {
    timeout -k 1 5 jack_lsp "$@"
}

# wait_for SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds or that many seconds
# have passed by the clock (a slow command does not stretch the wait).
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    while [ "$SECONDS" -lt "$deadline" ]; do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# copy_lock_free: no process holds the program's single-copy lock (an fcntl lock, as JUCE takes it).
copy_lock_free() {
    python3 - "/var/tmp/juceAppLock_$name" <<'EOF'
import fcntl, os, sys
try:
    lock = os.open(sys.argv[1], os.O_RDWR)
except FileNotFoundError:
    sys.exit(0)
try:
    fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
except OSError:
    sys.exit(1)
EOF
}
wait_for 20 copy_lock_free || fail "another copy of the program runs on this machine (it holds /var/tmp/juceAppLock_$name)"

export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
# A server of our own that no client may start on its own, and no desktop audio reservation;
# synchronous, so that a busy machine delays the graph instead of dropping cycles.
export JACK_DEFAULT_SERVER=pyrane-$$-$RANDOM JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1

# A display of our own far from :0, which programs without DISPLAY fall back to, so that no
# other test connects to a server this script shuts down.
xvfb_started=
for attempt in $(seq 20); do
    number=$((100 + (RANDOM % 900)))
    [ -e "/tmp/.X$number-lock" ] && continue
    # -noreset: a bare server resets when its last client leaves (xdpyinfo below), and a
    # connection made during the reset fails.
    Xvfb ":$number" -displayfd 3 -nolisten tcp -noreset -screen 0 1280x800x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    if wait_for 10 test -s "$work/display"; then
        pids+=("$xvfb_pid")
        xvfb_started=1
        break
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
done
[ -n "$xvfb_started" ] || fail "Xvfb gave no display"
export DISPLAY=":$(head -n1 "$work/display")"
# The number can come before the server takes connections.
wait_for 10 xdpyinfo >/dev/null 2>&1 || fail "Xvfb takes no connections"

jackd --no-realtime --sync -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 -C 2 -P 2 >"$work/jackd.log" 2>&1 &
pids+=($!)
wait_for 10 jack_query system:playback_1 >/dev/null 2>&1 || fail "the JACK server did not start"

# The program's settings name the JACK device; it saves the plug-in state there when it quits.
mkdir -p "$XDG_CONFIG_HOME/$name"
settings="$XDG_CONFIG_HOME/$name/$name.settings"
cat >"$settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000" audioDeviceBufferSize="256"/>
  </VALUE>
</PROPERTIES>
EOF

# Everything under the home folder, with sizes, times and contents.
home_state() {
    find "$HOME" -printf '%p %y %s %T@\n' | sort
    find "$HOME" -type f -exec md5sum {} + | sort
}

# Under AddressSanitizer: JUCE unloads libX11 when it quits, which leaves Xlib's still-referenced
# blocks without an owner and LeakSanitizer reports them from an unknown module. Keeping libX11
# loaded keeps them reachable; the sanitizer's runtime, when it is a shared library, comes first.
launch=("$program")
if nm -D "$program" 2>/dev/null | grep ' __asan_init$' >/dev/null; then
    preload="$(ldd "$program" | awk '/libasan|libclang_rt.asan/ {print $3}') libX11.so.6"
    launch=(env LD_PRELOAD="${preload# }" "$program")
fi
# Only one copy of the program runs on a machine (JUCE's lock file in /var/tmp), so a copy that
# another checkout's tests run takes over any start made meanwhile: wait until none holds it.
lock_file="/var/tmp/juceAppLock_$name"
[ -d /var/tmp ] || lock_file="/tmp/juceAppLock_$name"
lock_free() {
    [ ! -e "$lock_file" ] ||
        python3 -c 'import fcntl, sys; fcntl.lockf(open(sys.argv[1], "a"), fcntl.LOCK_EX | fcntl.LOCK_NB)' \
            "$lock_file" 2>/dev/null
}
wait_for 60 lock_free || fail "another copy of the program kept running on this machine"

# Without an X display (none named, or one that is not there) the program says why in one line
# on standard error, ends with status 1, and leaves every file as it was.
absent=""
for _ in $(seq 50); do
    number=$((100 + (RANDOM % 900)))
    if [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "/tmp/.X11-unix/X$number" ]; then absent=":$number"; break; fi
done
[ -n "$absent" ] || fail "no free display number for the no-display start"
before="$(home_state)"
for display in "" "$absent"; do
    status=0
    if [ -z "$display" ]; then
        env -u DISPLAY timeout 20 "${launch[@]}" >"$work/nodisplay.out" 2>"$work/nodisplay.err" </dev/null || status=$?
    else
        DISPLAY=$display timeout 20 "${launch[@]}" >"$work/nodisplay.out" 2>"$work/nodisplay.err" </dev/null || status=$?
    fi
    [ "$status" -eq 1 ] || fail "without a display ('$display') the program ended with status $status: $(cat "$work/nodisplay.err")"
    lines=$(grep -c "no X display could be opened" "$work/nodisplay.err" || true)
    [ "$lines" -eq 1 ] || fail "without a display ('$display') the program did not say why once: $(cat "$work/nodisplay.err")"
    grep -q "DISPLAY must name one" "$work/nodisplay.err" || fail "the no-display line does not say what to do"
    [ "$(home_state)" = "$before" ] || fail "the no-display start ('$display') changed files: $(diff <(echo "$before") <(home_state))"
done
echo "without a display: $(head -n1 "$work/nodisplay.err")"

"${launch[@]}" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

connected() {
    running "$program_pid" || fail "the program quit on its own before opening JACK"
    jack_query -c 2>/dev/null >"$work/ports"
    grep -q "^$name:out_1\$" "$work/ports" && grep -A1 "^$name:out_1\$" "$work/ports" | grep "^ *system:playback_1\$" >/dev/null
}
wait_for 20 connected || fail "the program's JACK ports did not appear connected: $(cat "$work/ports")"
echo "JACK ports of the program:"
grep "^$name:" "$work/ports"

# Audio sent through JACK comes back through the processor.
"$loopback" "$name" 2 >"$work/loopback.log" 2>&1 || fail "the tone did not come back: $(cat "$work/loopback.log")"
cat "$work/loopback.log"

# A second start while the first runs hands over to it and ends by itself.
second_status=0
timeout 20 "${launch[@]}" >"$work/second.log" 2>&1 || second_status=$?
[ "$second_status" -eq 0 ] || fail "the second start did not end by itself (status $second_status)"
running "$program_pid" || fail "the first copy ended when the second started"

mkdir -p "$artefacts"
if command -v import >/dev/null 2>&1; then
    import -display "$DISPLAY" -window root "$artefacts/standalone-window.png" 2>"$work/import.log" ||
        echo "no screenshot: $(cat "$work/import.log")"
fi

kill -TERM "$program_pid"
stopped() { ! running "$program_pid"; }
wait_for 20 stopped || fail "the program did not quit within 20 s of SIGTERM"
status=0
wait "$program_pid" || status=$?
unset 'pids[-1]'
echo "--- program.log"
cat "$work/program.log"
[ "$status" -eq 0 ] || fail "the program ended with status $status"
for key in audioSetup shouldMuteInput windowX windowY; do
    grep -q "name=\"$key\"" "$settings" || fail "the settings lack $key after quitting: $(cat "$settings")"
done
grep -q 'deviceType="JACK"' "$settings" || fail "the program did not keep the JACK device: $(cat "$settings")"
# Quitting on SIGTERM asks nothing, so the processor state is only ever saved by "Save".
if grep -q 'name="filterState"' "$settings"; then fail "SIGTERM saved the processor state without asking"; fi
echo "PASS: said why without a display and changed nothing, opened JACK, passed audio, refused a second copy, quit with status 0 and saved its settings"
