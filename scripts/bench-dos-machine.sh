#!/usr/bin/env bash
# Figures for the macro machine on DOS: the memory HALYARD keeps (MEM
# before and after the load) and the code of the interpreter and its DOS
# terminal; under DOSBox at cycles=max and cycles=3000 (about a 286), the
# time from a hot key to the first key the program reads, the keys a
# second a 1,000-key body types, and the BIOS's own rate for keys put into
# its buffer and read back, without the resident and through it.
#   scripts/bench-dos-machine.sh [DOS_BUILD]   (default: build-dos)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dos_build=$(cd "${1:-$root/build-dos}" && pwd)
# shellcheck source=scripts/dos-bench-lib.sh
. "$root/scripts/dos-bench-lib.sh"
need_dosbox bench-dos-machine
work=$(mktemp -d "${TMPDIR:-/tmp}/halyard-bench-dos-machine.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/C/BIN" "$work/C/W" "$work/home" "$work/out"
for program in HALYARD KEYSTOW; do cp "$dos_build/bin/$program.EXE" "$work/C/BIN/"; done
cp "$dos_build/tests/bin/KEYLOG.EXE" "$work/C/BIN/"

echo "== Sizes"
cat "$dos_build/elf/HALYARD.bin.size" "$dos_build/elf/HALYARD-image.bin.size"
objects=$dos_build/CMakeFiles/dos_halyard_objects.dir
size_of() {  # the code and data of the objects named, in bytes
  local total=0 n
  for object in "$@"; do
    [ -f "$object" ] || continue
    n=$(llvm-size -A "$object" 2>/dev/null | awk '$1 ~ /^\.(text|rodata|data)/ {s += $2} END {print s + 0}')
    total=$((total + n))
  done
  echo "$total"
}
# linked NAME_PATTERN: bytes of the linked resident's code and data whose names match.
linked() {
  local total=0 size
  for size in $(llvm-nm --print-size -C "$dos_build/elf/dos_halyard_image.elf" | grep -E "$1" | awk '{ print $2 }'); do
    total=$((total + 16#$size))
  done
  echo "$total"
}
echo "interpreter (halyard/machine): $(size_of "$objects"/halyard/machine/*.obj) bytes of objects," \
  "$(linked ' [TtRr] machine::') bytes of code linked, $(linked ' [bBdD] .*the_machine') bytes of its state"
echo "DOS terminal and hooks: $(size_of "$objects"/halyard/dos/terminal.cpp.obj \
  "$objects"/halyard/dos/keyboard.cpp.obj "$objects"/halyard/dos/keyboard.S.obj) bytes"

# A hot key whose body types one key; a body of 1,000 keys.
{
  printf '!{F2} < One>\r\na\r\n*\r\n!{F3} < Thousand>\r\n'
  for _ in $(seq 1 20); do printf 'abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwx\r\n'; done
  printf '*\r\n'
} >"$work/C/W/MAIN.KSM"
# scripts SCALE: KEYLOG's steps, counts SCALE times the base.
scripts() {
  hot_presses=$((200 * $1))
  bodies=$((2 * $1))
  bios_keys=$((1000 * $1))
  {
    echo "Z"
    echo "V $hot_presses 3C00"
    echo "T"
    echo "Z"
    for _ in $(seq 1 "$bodies"); do echo "U 3D00" && echo "N 1000"; done
    echo "T"
  } | sed 's/$/\r/' >"$work/C/W/MACHINE.TXT"
  printf 'Z\r\nV %d 1E61\r\nT\r\n' "$bios_keys" >"$work/C/W/BIOS.TXT"
}

# session CYCLES: BIOS keys without the resident (after a first run that
# lets DOSBox's cycles=max settle), then with it, then the machine's
# figures; KEYLOG's reports land in out/.
session() {
  {
    printf '%s\n' "[sdl]" "output=surface" "[dosbox]" "memsize=16" "[cpu]" "core=normal" \
      "cycles=$1" "[mixer]" "nosound=true" "[speaker]" "pcspeaker=false" "[dos]" "umb=false" \
      "[autoexec]" \
      "MOUNT C \"$work/C\"" "MOUNT D \"$work/out\"" "C:" "CD \\W" "PATH C:\\BIN;Z:\\" \
      "KEYLOG BIOS.TXT >NUL" "KEYLOG BIOS.TXT >D:\\BIOS.TXT" "MEM >D:\\BEFORE.TXT" "HALYARD >NUL" \
      "MEM >D:\\AFTER.TXT" "KEYSTOW >NUL" "KEYLOG BIOS.TXT >D:\\THROUGH.TXT" \
      "KEYLOG MACHINE.TXT >D:\\MACHINE.TXT" "EXIT"
  } >"$work/dosbox.conf"
  timed_session "$work/dosbox.conf" "$work/home" 600 >/dev/null
}
free_kb() { tr -d '\r' <"$1" | sed -n 's/^ *\([0-9]*\) *Kb free conventional memory.*/\1/p' | head -1; }
clock() { tr -d '\r' <"$work/out/$1" | sed -n "${2}p" | sed -n 's/^t //p'; }
# rate COUNT TICKS: COUNT a second over TICKS of 1/18.2 s.
rate() { awk -v n="$1" -v t="$2" 'BEGIN { if (t == 0) print "more than " n * 18.2; else printf "%d\n", n * 18.2 / t }'; }
ms_each() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.2f\n", t * 1000 / 18.2 / n }'; }

for cycles in max 3000; do
  if [ "$cycles" = max ]; then scripts 20; else scripts 5; fi
  rm -f "$work/out"/*
  session "$cycles"
  echo
  echo "== DOSBox cycles=$cycles"
  if [ "$cycles" = max ]; then
    before=$(free_kb "$work/out/BEFORE.TXT")
    after=$(free_kb "$work/out/AFTER.TXT")
    echo "HALYARD resident (default store, no upper memory): $((before - after)) KiB of conventional memory (MEM before and after the load)"
  fi
  bios=$(clock BIOS.TXT 1)
  through=$(clock THROUGH.TXT 1)
  hot=$(clock MACHINE.TXT 1)
  body=$(clock MACHINE.TXT 2)
  echo "BIOS keys put into its buffer and read, no resident: $(rate "$bios_keys" "$bios") a second ($bios ticks for $bios_keys)"
  echo "the same through the resident's hook:              $(rate "$bios_keys" "$through") a second ($through ticks for $bios_keys)"
  echo "hot key to the first key read: $(ms_each $hot_presses "$hot") ms ($hot ticks for $hot_presses presses)"
  echo "a 1,000-key body typed: $(rate $((bodies * 1000)) "$body") keys a second ($body ticks for $bodies bodies)"
done
