#!/usr/bin/env bash
# The POSIX resident under load: rounds of many concurrent clients at the
# default cap on sessions (one round with more clients than it), runs one
# after another on a resident with 64 descriptors, many macro runs, and
# many idle sessions: what opening them costs, what holding them costs,
# and how soon they are let go. Each part runs against a private resident
# of its own and reads the resident's memory, descriptors, threads and CPU
# time from /proc. Prints a table; exits 1 when a client did not behave as
# a single run does.
#
#   scripts/bench-resident.sh [BUILD_DIR]     (default: build)
#
# Sizes can be changed through the environment: BENCH_CLIENTS (200),
# BENCH_ROUNDS (3), BENCH_OVER (400 clients, beyond the cap of 256),
# BENCH_SERIAL (80 runs), BENCH_RUNS (20000), BENCH_BODY (60000 bytes),
# BENCH_KILLS (20 holders killed), BENCH_IDLE (1000 sessions),
# BENCH_IDLE_SECONDS (10).
set -euo pipefail

build=${1:-build}
bin=$(cd "$build/bin" 2>/dev/null && pwd) || {
  echo "bench-resident: no programs in $build/bin (build first)" >&2
  exit 2
}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
clients=${BENCH_CLIENTS:-200}
rounds=${BENCH_ROUNDS:-3}
over=${BENCH_OVER:-400}
serial=${BENCH_SERIAL:-80}
kills=${BENCH_KILLS:-20}
runs=${BENCH_RUNS:-20000}
body=${BENCH_BODY:-60000}
idle=${BENCH_IDLE:-1000}
idle_seconds=${BENCH_IDLE_SECONDS:-10}

client=$(cd "$build" && pwd)/tests/bin/halyard_test_client
for program in "$bin/halyard" "$bin/keystow" "$bin/keyplay" "$bin/pbkconv" "$client"; do
  if [ ! -x "$program" ]; then
    echo "bench-resident: $program is missing" >&2
    exit 2
  fi
done
ticks_per_second=$(getconf CLK_TCK)

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-resident.XXXXXX")
export HALYARD_DIR=$work/resident
resident_pid=
started_pids=()
failures=0

# --- cleanup on every way out -------------------------------------------

stop_resident() {
  [ -n "$resident_pid" ] || return 0
  "$bin/halyard" stop >/dev/null 2>&1 </dev/null || true
  local i
  for ((i = 0; i < 100; i++)); do
    resident_running || break
    sleep 0.05
  done
  # A resident that outlives its stop is ended by its id.
  if resident_running; then
    kill -TERM "$resident_pid" 2>/dev/null || true
    sleep 0.5
    if resident_running; then kill -KILL "$resident_pid" 2>/dev/null || true; fi
  fi
  resident_pid=
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  exec 9>&- 2>/dev/null || true
  local pid
  for pid in "${started_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  stop_resident
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

fail() {
  echo "  FAILED: $*"
  failures=$((failures + 1))
}

# --- the resident and its figures ---------------------------------------

# Running and not yet a zombie.
resident_running() {
  local stat
  stat=$(cat "/proc/$resident_pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# What the resident is started through, such as a limit on descriptors.
launcher=()

start_resident() {
  rm -rf "$HALYARD_DIR"
  # The resident may keep what it inherits: give it nothing worth holding.
  if ! "${launcher[@]}" "$bin/halyard" start "$@" >"$work/start.log" 2>&1 </dev/null 9>&-; then
    echo "bench-resident: the resident did not start:" >&2
    cat "$work/start.log" >&2
    exit 1
  fi
  resident_pid=$(cat "$HALYARD_DIR/pid")
  resident_pid=${resident_pid//[!0-9]/}
  resident_running || {
    echo "bench-resident: no resident behind $HALYARD_DIR/pid" >&2
    exit 1
  }
}

status_field() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$resident_pid/status"; }
rss_kib() { status_field VmRSS; }
threads() { status_field Threads; }
descriptors() {
  local fds=("/proc/$resident_pid/fd/"*)
  echo "${#fds[@]}"
}
# utime + stime, in clock ticks.
cpu_ticks() {
  local stat fields
  stat=$(cat "/proc/$resident_pid/stat")
  read -r -a fields <<<"${stat##*) }"
  echo $((fields[11] + fields[12]))
}

# Threads that served ended sessions leave when they notice; give them a
# moment before the figures are taken.
settle_threads() {
  local want=$1 i
  for ((i = 0; i < 50; i++)); do
    [ "$(threads)" -le "$want" ] && return 0
    sleep 0.1
  done
  return 0
}

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f s", b - a }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }

row() { printf '  %-40s %14s %14s\n' "$@"; }
row3() { printf '  %-40s %14s %14s %14s\n' "$@"; }
line() { printf '  %-40s %s\n' "$@"; }

# --- 1. concurrent clients ----------------------------------------------

# A phone list of one entry per line, the same for every converter.
write_phone_list() {
  local i
  for ((i = 0; i < 400; i++)); do
    printf 'Surname%03d, Given  %d Harbour Road  Tel 023 9281 %04d\n' \
      $(((i * 37) % 400)) $((i + 1)) $((i * 13 % 10000))
  done
}

mix_kind() {
  case $(($1 % 3)) in
    0) echo keystow ;;
    1) echo keyplay ;;
    2) echo pbkconv ;;
  esac
}

# One run of a kind in its own directory: its status, output and error.
run_kind() {
  local kind=$1 dir=$2 status=0
  # A run that fails is one to count, not the end of the script.
  case $kind in
    keystow) (cd "$work/macros" && exec "$bin/keystow" MAIN) ;;
    keyplay) "$bin/keyplay" Greeting ;;
    pbkconv) (cd "$dir" && exec "$bin/pbkconv" phones.txt book y) ;;
  esac >"$dir/out" 2>"$dir/err" </dev/null || status=$?
  echo "$status" >"$dir/status"
}

same_file() { cmp -s "$1" "$2"; }

# Client i did what the single run of its kind did.
check_mix_client() {
  local dir=$work/mix/$1 kind
  kind=$(mix_kind "$1")
  local ref=$work/mix/ref-$kind
  same_file "$dir/status" "$ref/status" && same_file "$dir/out" "$ref/out" &&
    same_file "$dir/err" "$ref/err" &&
    { [ "$kind" != pbkconv ] || same_file "$dir/book.pbk" "$ref/book.pbk"; }
}

# Makes the directories of clients 0 .. count-1 and the single runs of each
# kind that every client must match.
prepare_mix() {
  local count=$1 i kind
  mkdir -p "$work/macros" "$work/mix"
  cp "$source_dir/examples/MAIN.ksm" "$work/macros/"
  write_phone_list >"$work/phones.txt"
  for ((i = 0; i < count; i++)); do
    mkdir -p "$work/mix/$i"
    cp "$work/phones.txt" "$work/mix/$i/"
  done
  start_resident
  for kind in keystow keyplay pbkconv; do
    mkdir -p "$work/mix/ref-$kind"
    cp "$work/phones.txt" "$work/mix/ref-$kind/"
    run_kind "$kind" "$work/mix/ref-$kind"
    [ "$(cat "$work/mix/ref-$kind/status")" = 0 ] ||
      fail "a single $kind run ended with status $(cat "$work/mix/ref-$kind/status")"
  done
  stop_resident
}

# One round of count concurrent clients; prints its row and counts the
# clients that differed from a single run.
mix_round() {
  local label=$1 count=$2 i start end ok=0
  # Each round finds the directories as the first did.
  for ((i = 0; i < count; i++)); do
    rm -f "$work/mix/$i/out" "$work/mix/$i/err" "$work/mix/$i/status" "$work/mix/$i/book.pbk"
  done
  start=$(now)
  for ((i = 0; i < count; i++)); do
    run_kind "$(mix_kind "$i")" "$work/mix/$i" &
  done
  wait
  end=$(now)
  for ((i = 0; i < count; i++)); do
    if check_mix_client "$i"; then ok=$((ok + 1)); fi
  done
  row3 "$label" "$count" "$ok of $count" "$(seconds "$start" "$end")"
  if [ "$ok" -ne "$count" ]; then
    fail "$label: $((count - ok)) clients differed from a single run"
    # The first few of them, with their first line.
    local shown=0
    for ((i = 0; i < count && shown < 3; i++)); do
      check_mix_client "$i" && continue
      shown=$((shown + 1))
      echo "    client $i: $(head -n 1 "$work/mix/$i/out")"
    done
  fi
}

bench_concurrent_clients() {
  prepare_mix "$((clients > over ? clients : over))"
  start_resident
  # The store that keyplay plays from, loaded before the first round.
  mkdir -p "$work/mix/load"
  run_kind keystow "$work/mix/load"
  local threads_idle
  threads_idle=$(threads)
  settle_threads "$threads_idle"
  local rss0 fds0 threads0 r
  rss0=$(rss_kib) fds0=$(descriptors) threads0=$(threads)
  echo "Concurrent clients at the default cap of 256 sessions (keystow MAIN.ksm, keyplay"
  echo "Greeting, pbkconv of 400 entries; beyond the cap a client waits for a place)"
  row3 "" clients "as a single run" "wall time"
  for ((r = 1; r <= rounds; r++)); do mix_round "round $r" "$clients"; done
  mix_round "beyond the cap" "$over"
  settle_threads "$threads0"
  row "" before after
  row "resident RSS" "$(mib "$rss0")" "$(mib "$(rss_kib)")"
  row "open descriptors" "$fds0" "$(descriptors)"
  row "threads" "$threads0" "$(threads)"
  line "clients refused" "$("$bin/halyard" status </dev/null | awk '$1 == "refused" { print $2 }')"
  stop_resident
}

# --- 1b. few descriptors -------------------------------------------------

bench_few_descriptors() {
  if ! command -v prlimit >/dev/null; then
    echo
    echo "Few descriptors: skipped, no prlimit here"
    return 0
  fi
  launcher=(prlimit --nofile=64)
  start_resident
  launcher=()
  local i ok=0 kind start end fds0
  fds0=$(descriptors)
  start=$(now)
  for ((i = 0; i < serial; i++)); do
    kind=keystow
    ((i % 2 == 0)) || kind=keyplay
    mkdir -p "$work/serial/$i"
    run_kind "$kind" "$work/serial/$i"
    if same_file "$work/serial/$i/out" "$work/mix/ref-$kind/out" &&
      [ "$(cat "$work/serial/$i/status")" = 0 ]; then
      ok=$((ok + 1))
    fi
  done
  end=$(now)
  echo
  echo "A resident limited to 64 descriptors (prlimit --nofile=64)"
  line "keystow/keyplay runs back to back" "$ok of $serial as a single run, $(seconds "$start" "$end")"
  [ "$ok" -eq "$serial" ] || fail "$((serial - ok)) of $serial runs under 64 descriptors failed"
  mix_round "  40 concurrent clients" 40
  line "open descriptors before, after" "$fds0, $(descriptors)"
  stop_resident
}

# --- 1c. departed holders ------------------------------------------------

# A client holds the store and is killed while another waits for it: how
# long until the waiter has the store and is done.
bench_departures() {
  start_resident
  local k holder waiter t0 t1 times=()
  for ((k = 0; k < kills; k++)); do
    "$client" find enter say:in sleep:20000 >"$work/holder.out" 2>&1 </dev/null &
    holder=$!
    until grep -q '^say:in' "$work/holder.out" 2>/dev/null; do sleep 0.01; done
    "$client" find enter leave >"$work/waiter.out" 2>&1 </dev/null &
    waiter=$!
    sleep 0.05
    t0=$EPOCHREALTIME
    kill -KILL "$holder"
    wait "$holder" 2>/dev/null || true
    wait "$waiter" || fail "the waiter ended with status $?"
    t1=$EPOCHREALTIME
    times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", 1000 * (b - a) }')")
  done
  echo
  echo "A holder of the store killed while another client waits for it ($kills times)"
  line "store given to the waiter, waiter done" "$(printf '%s\n' "${times[@]}" | sort -n |
    awk '{ v[NR] = $1 } END { printf "median %.1f ms, most %.1f ms", v[int((NR + 1) / 2)], v[NR] }')"
  stop_resident
}

# --- 2. many macro runs -------------------------------------------------

# One client stores a body in slot 0 and runs it many times; its segment
# gives the body's bytes. Sets figures to RSS before, after, and the wall
# time; leaves the resident loaded.
figures=
macro_runs() {
  local length=$1
  shift
  start_resident "$@"
  local steps=(find enter "raw:MacroSetBody:0:0:$length" leave) i
  for ((i = 0; i < runs; i++)); do steps+=(run:0); done
  local rss0 start end out=$work/runs.out
  rss0=$(rss_kib)
  start=$(now)
  "$client" "${steps[@]}" >"$out" 2>&1 </dev/null || fail "the run client ended with status $?"
  end=$(now)
  if ! [ "$(grep -c '^run:0 ax=0$' "$out")" -eq "$runs" ] ||
    ! grep -q "^raw:MacroSetBody:0:0:$length ax=0 " "$out"; then
    fail "the run client's calls did not all succeed ($length-byte body)"
  fi
  figures="$rss0 $(rss_kib) $(seconds "$start" "$end")"
}

bench_macro_runs() {
  local big small traced records
  macro_runs "$body"
  big=$figures
  stop_resident
  macro_runs 2
  small=$figures
  stop_resident
  macro_runs 2 --trace
  traced=$figures
  records=$("$bin/halyard" trace </dev/null | wc -l)
  stop_resident
  echo
  echo "$runs MacroRun calls from one client"
  row3 "" "RSS before" "RSS after" "wall time"
  local label figures
  for label in "$body-byte body" "2-byte body" "2-byte body, --trace"; do
    case $label in
      *trace) figures=$traced ;;
      2-*) figures=$small ;;
      *) figures=$big ;;
    esac
    read -r rss0 rss1 wall unit <<<"$figures"
    row3 "$label" "$(mib "$rss0")" "$(mib "$rss1")" "$wall $unit"
  done
  line "trace records kept" "$records"
}

# --- 3. idle sessions ---------------------------------------------------

bench_idle_sessions() {
  # Room for every idle client beside the default cap on sessions.
  start_resident --max-sessions $((idle + 16))
  mkdir -p "$work/idle"
  mkfifo "$work/idle/hold"
  # The clients read the fifo until its only writer, this shell, lets go.
  exec 9<>"$work/idle/hold"
  local threads0 fds0 rss0 i open0 open1 opened
  threads0=$(threads) fds0=$(descriptors) rss0=$(rss_kib)
  open0=$(cpu_ticks)
  for ((i = 0; i < idle; i++)); do
    "$client" find hold <"$work/idle/hold" >"$work/idle/$i.out" 2>&1 9>&- &
    started_pids+=($!)
  done

  local connected=0
  for ((i = 0; i < 600; i++)); do
    connected=$(cat "$work/idle/"*.out 2>/dev/null | grep -c '^find ax=1$' || true)
    [ "$connected" -lt "$idle" ] || break
    sleep 0.1
  done

  opened=$(now)
  open1=$(cpu_ticks)
  local cpu0 cpu1 rss threads_held fds_held
  cpu0=$(cpu_ticks)
  sleep "$idle_seconds"
  cpu1=$(cpu_ticks)
  rss=$(rss_kib) threads_held=$(threads) fds_held=$(descriptors)

  exec 9>&-
  local ok=0 pid ended released
  for ((i = 0; i < idle; i++)); do
    pid=${started_pids[i]}
    if wait "$pid" && [ "$(cat "$work/idle/$i.out")" = $'find ax=1\nhold ax=0' ]; then
      ok=$((ok + 1))
    fi
  done
  ended=$(now)
  started_pids=()
  # How soon the resident lets go once the last client has ended.
  for ((i = 0; i < 5000; i++)); do
    [ "$(threads)" -le "$threads0" ] && break
    sleep 0.001
  done
  released=$(now)

  echo
  echo "$idle idle sessions held for $idle_seconds s"
  line "sessions connected" "$connected of $idle"
  line "resident CPU time to open them" "$(awk -v t=$((open1 - open0)) -v hz="$ticks_per_second" \
    -v n="$idle" 'BEGIN { printf "%.2f s (%.2f ms a session)", t / hz, 1000 * t / hz / n }')"
  line "all let go after the last client ended" "$(awk -v a="$ended" -v b="$released" \
    'BEGIN { printf "%.0f ms", 1000 * (b - a) }')"
  line "resident CPU time (utime+stime)" "$(awk -v t=$((cpu1 - cpu0)) -v hz="$ticks_per_second" \
    -v s="$idle_seconds" 'BEGIN { printf "%.2f s (%.1f%% of a core)", t / hz, 100 * t / hz / s }')"
  line "ended as they should" "$ok of $idle"
  row3 "" before held after
  row3 "resident RSS" "$(mib "$rss0")" "$(mib "$rss")" "$(mib "$(rss_kib)")"
  row3 "open descriptors" "$fds0" "$fds_held" "$(descriptors)"
  row3 "threads" "$threads0" "$threads_held" "$(threads)"
  [ "$ok" -eq "$idle" ] || fail "$((idle - ok)) idle clients did not end as they should"
  stop_resident
}

echo "Resident under load ($bin, $(nproc) CPUs, descriptor limit $(ulimit -n))"
echo
bench_concurrent_clients
bench_few_descriptors
bench_departures
bench_macro_runs
bench_idle_sessions
[ "$failures" -eq 0 ] || exit 1
