# Shared by the DOS benchmarks (sourced): clocks, DOSBox found or a clear
# exit, one headless session timed, and the best of three.

now_ms() { echo $(($(date +%s%N) / 1000000)); }
now_us() { echo $(($(date +%s%N) / 1000)); }

# need_dosbox NAME: sets $dosbox, or ends the script NAME saying how to
# install it.
need_dosbox() {
  dosbox=$(command -v dosbox || echo /usr/games/dosbox)
  [ -x "$dosbox" ] || { echo "$1: dosbox is not installed (sudo apt-get install dosbox)" >&2; exit 1; }
}

# timed_session CONF HOME SECONDS: one headless DOSBox session on CONF,
# stopped after SECONDS; prints its wall time in milliseconds.
timed_session() {
  local start
  start=$(now_ms)
  HOME="$2" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout -k 2 "$3" "$dosbox" -conf "$1" -noconsole >/dev/null 2>&1
  echo $(($(now_ms) - start))
}

# best ARG: the shortest of three runs of the script's own `session ARG`.
best() {
  local least="" t
  for _ in 1 2 3; do
    t=$(session "$1")
    if [ -z "$least" ] || [ "$t" -lt "$least" ]; then least=$t; fi
  done
  echo "$least"
}
