#!/bin/sh
# serve_signal_test.sh BUILD_DIR SOURCE_DIR
# `halyard serve` as a service manager runs it: in the foreground, stopped
# by SIGTERM (and by SIGINT from a terminal). It must end with status 0, log
# one line at start and one at stop, and leave nothing behind in its
# directory, so that clients afterwards see no resident.
set -u
build=$1
bin=$build/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/halyard-serve.XXXXXX") || exit 1
export HALYARD_DIR="$work/resident"
unset XDG_RUNTIME_DIR
pid=

cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/serve.log" ] && sed 's/^/serve: /' "$work/serve.log" >&2
  exit 1
}

. "$(dirname "$0")/limited.sh"

for signal in TERM INT; do
  "$bin/halyard" serve 2>"$work/serve.log" &
  pid=$!

  # Until it answers; a serve that ends first has failed to load.
  tries=0
  until limited "$bin/halyard" slots >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || fail "halyard serve ended before it answered"
    tries=$((tries + 1))
    [ "$tries" -le 600 ] || fail "halyard serve did not answer within a minute"
    sleep 0.1
  done
  [ -S "$HALYARD_DIR/socket" ] || fail "no socket in $HALYARD_DIR while loaded"
  [ "$(cat "$HALYARD_DIR/pid" 2>/dev/null)" = "$pid" ] ||
    fail "the pid file does not hold the pid of halyard serve ($pid)"

  kill "-$signal" "$pid" || fail "cannot send SIG$signal to $pid"
  tries=0
  while kill -0 "$pid" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ]; then
      kill -KILL "$pid" 2>/dev/null
      fail "halyard serve did not end within a minute of SIG$signal"
    fi
    sleep 0.1
  done
  wait "$pid"
  status=$?
  served=$pid
  pid=
  [ "$status" -eq 0 ] || fail "halyard serve ended with status $status after SIG$signal"

  for file in socket pid lock; do
    [ ! -e "$HALYARD_DIR/$file" ] || fail "SIG$signal left $HALYARD_DIR/$file behind"
  done
  left=$(ls -A "$HALYARD_DIR")
  [ -z "$left" ] || fail "SIG$signal left files in $HALYARD_DIR: $left"

  log=$(cat "$work/serve.log")
  want="halyard: loaded in $HALYARD_DIR (pid $served)
halyard: unloaded from $HALYARD_DIR"
  [ "$log" = "$want" ] || fail "the log of halyard serve is not one line at start and one at stop"

  out=$(limited "$bin/keyplay" x)
  status=$?
  [ "$status" -eq 1 ] || fail "keyplay after SIG$signal: exit status $status, expected 1"
  [ "$out" = "Halyard must be loaded." ] || fail "keyplay after SIG$signal said: $out"
  out=$(limited "$bin/halyard" stop)
  status=$?
  [ "$status" -eq 1 ] && [ "$out" = "Halyard is not loaded." ] ||
    fail "halyard stop after SIG$signal: status $status, output: $out"
done

echo "ok: halyard serve ends cleanly on SIGTERM and SIGINT"
