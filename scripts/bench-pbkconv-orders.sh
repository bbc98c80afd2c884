#!/usr/bin/env bash
# How PBKCONV's conversion time grows with its input: single-line phone
# books of 500, 1000 and 2000 entries in three orders, converted by the
# POSIX build against a private resident and, when DOSBox is there, by the
# DOS build under DOSBox (cycles=max, HALYARD loaded). Prints the time of a
# run and the time per entry; a cost that grows with the input alone keeps
# the time per entry flat.
#   scripts/bench-pbkconv-orders.sh [BUILD [DOS_BUILD]]   (defaults: build, build-dos)
# The orders:
#   shared    "Name0001, Person 1 555 0001" and on, ascending: one index key
#   random    the same entries shuffled
#   distinct  every entry its own index key, ascending
# RUNS (default 3) runs a session; each figure is the best of three.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
dos_build=$(cd "${2:-$root/build-dos}" 2>/dev/null && pwd || true)
runs=${RUNS:-3}
# shellcheck source=scripts/dos-bench-lib.sh
. "$root/scripts/dos-bench-lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/halyard-bench-pbkconv.XXXXXX")
export HALYARD_DIR=$work/resident
trap '"$build/bin/halyard" stop >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
export LC_ALL=C

sizes=(500 1000 2000)
orders=(shared random distinct)
mkdir -p "$work/C/BIN" "$work/C/W" "$work/out" "$work/home" "$work/posix"

shared() { for i in $(seq 1 "$1"); do printf 'Name%04d, Person %d 555 %04d\r\n' "$i" "$i" "$i"; done; }
# A fixed shuffle, the same on every run.
random() { shared "$1" | awk 'BEGIN { srand(2027) } { print rand() "\t" $0 }' | sort -n | cut -f2-; }
# First characters in ascending weight: digits, then letters; second
# characters: signs, digits, letters.
distinct() {
  awk -v n="$1" 'BEGIN {
    first = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    second = "!\"#$%&'\''()*+,-./:;<=>?@[\\]^_`{|}~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    for (i = 0; i < n; i++)
      printf "%s%s entry %d\r\n", substr(first, int(i / length(second)) + 1, 1),
        substr(second, i % length(second) + 1, 1), i
  }'
}

for order in "${orders[@]}"; do
  for n in "${sizes[@]}"; do
    name=$(printf '%.1s%d' "$order" "$n" | tr a-z A-Z)
    "$order" "$n" >"$work/C/W/$name.TXT"
    cp "$work/C/W/$name.TXT" "$work/posix/$name.TXT"
  done
done
printf 'y\r\n' >"$work/C/W/Y.TXT"
cp "$work/C/W/Y.TXT" "$work/posix/Y.TXT"

# posix NAME: microseconds a run of the POSIX program, best of three.
posix() {
  local least="" start t
  for _ in 1 2 3; do
    start=$(now_us)
    for _ in $(seq 1 "$runs"); do (cd "$work/posix" && "$build/bin/pbkconv" "$1.TXT" "$1" y <Y.TXT >/dev/null); done
    t=$((($(now_us) - start) / runs))
    if [ -z "$least" ] || [ "$t" -lt "$least" ]; then least=$t; fi
  done
  echo "$least"
}

# session NAME: one DOSBox session that loads HALYARD and converts NAME
# $runs times (none for an empty NAME); prints its wall time in ms.
session() {
  {
    printf '%s\n' "[sdl]" "output=surface" "[dosbox]" "memsize=16" "[cpu]" "core=normal" \
      "cycles=max" "[mixer]" "nosound=true" "[speaker]" "pcspeaker=false" "[autoexec]" \
      "MOUNT C \"$work/C\"" "C:" "CD \\W" "PATH C:\\BIN;Z:\\" "HALYARD >NUL"
    if [ -n "$1" ]; then
      for _ in $(seq 1 "$runs"); do echo "PBKCONV $1.TXT $1 y <Y.TXT >NUL"; done
    fi
    echo "EXIT"
  } >"$work/dosbox.conf"
  timed_session "$work/dosbox.conf" "$work/home" 600
}

"$build/bin/halyard" start >/dev/null
dos=false
if [ -n "$dos_build" ] && [ -f "$dos_build/bin/PBKCONV.EXE" ] &&
  { command -v dosbox >/dev/null || [ -x /usr/games/dosbox ]; }; then
  need_dosbox bench-pbkconv-orders
  cp "$dos_build/bin/HALYARD.EXE" "$dos_build/bin/PBKCONV.EXE" "$work/C/BIN/"
  dos=true
  empty=$(best "")
fi

printf '%-9s %7s %12s %14s' order entries "POSIX ms" "POSIX us/entry"
$dos && printf ' %12s %15s' "DOSBox ms" "DOSBox us/entry"
echo
for order in "${orders[@]}"; do
  for n in "${sizes[@]}"; do
    name=$(printf '%.1s%d' "$order" "$n" | tr a-z A-Z)
    us=$(posix "$name")
    printf '%-9s %7d %12s %14d' "$order" "$n" "$((us / 1000)).$((us % 1000 / 100))" "$((us / n))"
    if $dos; then
      ms=$((($(best "$name") - empty) / runs))
      printf ' %12d %15d' "$ms" "$((ms * 1000 / n))"
      cmp -s "$work/posix/$name.pbk" "$work/C/W/$name.PBK" ||
        echo "bench-pbkconv-orders: the two builds' $name books differ" >&2
    fi
    echo
  done
done
