#!/usr/bin/env bash
# Figures for the DOS build: each .EXE's size and the memory it keeps, the
# time of each DOSBox suite, and APTCONV converting a 300 KB weekly file
# under DOSBox (cycles=max) against the POSIX build on the same file.
#   scripts/bench-dos.sh [BUILD [DOS_BUILD]]   (defaults: build, build-dos)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
dos_build=$(cd "${2:-$root/build-dos}" && pwd)
runs=${RUNS:-10}
# shellcheck source=scripts/dos-bench-lib.sh
. "$root/scripts/dos-bench-lib.sh"
need_dosbox bench-dos
work=$(mktemp -d "${TMPDIR:-/tmp}/halyard-bench-dos.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== Sizes (the build's own report)"
cat "$dos_build"/elf/*.size

echo
echo "== DOSBox suites (one session each, one at a time)"
ctest --test-dir "$build" -L dosbox 2>&1 | sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: //p'

# A weekly file of 300 KB: the example's five records over and over, two
# of each five dropped.
mkdir -p "$work/C/BIN" "$work/C/BIG" "$work/C/SMALL" "$work/posix" "$work/home"
{
  head -c 4 "$root/examples/WEEKLY.DAT"
  tail -c +5 "$root/examples/WEEKLY.DAT" >"$work/records"
  for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$work/records"; done >"$work/tens"
  for _ in $(seq 1 109); do cat "$work/tens"; done
  for _ in 1 2 3 4 5 6 7; do cat "$work/records"; done
} >"$work/C/BIG/WEEKLY.DAT"
head -c 4 "$root/examples/WEEKLY.DAT" >"$work/C/SMALL/WEEKLY.DAT"
cp "$work/C/BIG/WEEKLY.DAT" "$work/posix/WEEKLY.DAT"
cp "$dos_build"/bin/APTCONV.EXE "$work/C/BIN/"
size=$(wc -c <"$work/C/BIG/WEEKLY.DAT" | tr -d ' ')

# session DIR: one DOSBox session running APTCONV $runs times in C:\DIR
# (none for an empty DIR); prints its wall time in milliseconds.
session() {
  {
    printf '%s\n' "[sdl]" "output=surface" "[cpu]" "core=normal" "cycles=max" "[mixer]" \
      "nosound=true" "[speaker]" "pcspeaker=false" "[autoexec]" "MOUNT C \"$work/C\"" "C:"
    if [ -n "$1" ]; then
      echo "CD \\$1"
      for _ in $(seq 1 "$runs"); do echo 'C:\BIN\APTCONV WEEKLY.DAT >NUL'; done
    fi
    echo "EXIT"
  } >"$work/dosbox.conf"
  timed_session "$work/dosbox.conf" "$work/home" 120
}

echo
echo "== APTCONV on a $size-byte WEEKLY.DAT, $runs runs (best of three sessions)"
empty=$(best "")
small=$(best SMALL)
big=$(best BIG)
cd "$work/posix"
posix_start=$(now_us)
for _ in $(seq 1 "$runs"); do "$build/bin/aptconv" WEEKLY.DAT >/dev/null; done
posix=$((($(now_us) - posix_start) / runs))
cd "$root"
cmp -s "$work/posix/WEEKLY.APT" "$work/C/BIG/WEEKLY.APT" ||
  { echo "bench-dos: the two builds' WEEKLY.APT differ" >&2; exit 1; }
echo "DOSBox session without a run:        $empty ms"
echo "APTCONV.EXE on the header alone:     $(((small - empty) / runs)) ms a run"
echo "APTCONV.EXE on the 300 KB file:      $(((big - empty) / runs)) ms a run," \
  "$(((big - small) / runs)) ms of it the conversion"
echo "POSIX aptconv on the 300 KB file:    $((posix / 1000)).$((posix % 1000 / 100)) ms a run (process start included; the reader seeks and reads each place)"
echo "Both builds wrote the same $(wc -c <"$work/posix/WEEKLY.APT" | tr -d ' ')-byte WEEKLY.APT."
