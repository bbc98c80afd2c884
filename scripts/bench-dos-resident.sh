#!/usr/bin/env bash
# Figures for the DOS programs that work with the resident: each .EXE's
# size, the memory HALYARD keeps resident (default options; conventional
# memory alone, with an XMS driver, with upper memory), a dense 16 KiB
# macro file loaded by KEYSTOW and a 2000-entry phone book converted by
# PBKCONV, each under DOSBox (cycles=max) and by the POSIX build on the
# same input, the service calls a second on each platform, and the cost
# of one call beside a bare far call and DOS's own read (CALLTIME.EXE).
#   scripts/bench-dos-resident.sh [BUILD [DOS_BUILD]]   (defaults: build, build-dos)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
dos_build=$(cd "${2:-$root/build-dos}" && pwd)
runs=${RUNS:-10}
# shellcheck source=scripts/dos-bench-lib.sh
. "$root/scripts/dos-bench-lib.sh"
need_dosbox bench-dos-resident
work=$(mktemp -d "${TMPDIR:-/tmp}/halyard-bench-dos-resident.XXXXXX")
export HALYARD_DIR=$work/resident
trap '"$build/bin/halyard" stop >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

echo "== Sizes (the build's own report)"
cat "$dos_build"/elf/*.size

mkdir -p "$work/C/BIN" "$work/C/W" "$work/posix" "$work/home" "$work/out"
for program in HALYARD KEYSTOW PBKCONV; do cp "$dos_build/bin/$program.EXE" "$work/C/BIN/"; done

# A dense macro file of 16 KiB: 30 macros, each body all keys and key
# names, nothing to skip; cut to 16384 bytes on a line end.
{
  for i in $(seq 1 30); do
    printf '!{F%d} < Macro %d>\r\n' $((i % 10 + 1)) "$i"
    for _ in 1 2 3 4 5 6 7 8 9 10; do printf 'Dear Sir, {Return}{TAB}abcdefghij{Home}{End}0123456789\r\n'; done
    printf '*\r\n'
  done
} >"$work/dense"
head -c 16384 "$work/dense" | sed '$d' >"$work/C/W/DENSE.KSM"
# A phone list of 2000 one-line entries.
for i in $(seq 1 2000); do printf 'Name%04d, Person %d 555 %04d\r\n' "$i" "$i" "$i"; done >"$work/C/W/BOOK.TXT"
cp "$work/C/W/DENSE.KSM" "$work/posix/DENSE.ksm"
cp "$work/C/W/BOOK.TXT" "$work/posix/BOOK.TXT"
# Runs after the first are asked whether to overwrite the book: yes.
printf 'y\r\n' >"$work/C/W/Y.TXT"
cp "$work/C/W/Y.TXT" "$work/posix/Y.TXT"

# session COMMAND: one DOSBox session that loads HALYARD and runs COMMAND
# $runs times in C:\W (none for an empty COMMAND); prints its wall time in
# milliseconds.
session() {
  {
    printf '%s\n' "[sdl]" "output=surface" "[dosbox]" "memsize=16" "[cpu]" "core=normal" \
      "cycles=max" "[mixer]" "nosound=true" "[speaker]" "pcspeaker=false" "[autoexec]" \
      "MOUNT C \"$work/C\"" "MOUNT D \"$work/out\"" "C:" "CD \\W" "PATH C:\\BIN;Z:\\" \
      "HALYARD >NUL"
    if [ -n "$1" ]; then
      for _ in $(seq 1 "$runs"); do echo "$1 >NUL"; done
    fi
    echo "EXIT"
  } >"$work/dosbox.conf"
  timed_session "$work/dosbox.conf" "$work/home" 300
}

# posix COMMAND...: microseconds a run of the POSIX program in posix/.
posix() {
  local start
  start=$(now_us)
  for _ in $(seq 1 "$runs"); do (cd "$work/posix" && "$@" <Y.TXT >/dev/null); done
  echo $((($(now_us) - start) / runs))
}

# calls COMMAND...: the service calls one run of the POSIX program makes,
# counted in the resident's trace (the DOS tests hold both traces equal).
calls() {
  "$build/bin/halyard" stop >/dev/null 2>&1 || true
  "$build/bin/halyard" start --trace >/dev/null
  (cd "$work/posix" && "$@" >/dev/null)
  "$build/bin/halyard" trace | wc -l | tr -d ' '
  "$build/bin/halyard" stop >/dev/null
  "$build/bin/halyard" start >/dev/null
}

"$build/bin/halyard" start >/dev/null
empty=$(best "")

# memory XMS UMB: what HALYARD keeps with the default options, from the
# chain of memory blocks as DOSINFO reads it before and after the load,
# with DOSBox's extended memory driver and upper memory blocks on or off.
cp "$dos_build/tests/bin/DOSINFO.EXE" "$work/C/BIN/"
memory() {
  {
    printf '%s\n' "[sdl]" "output=surface" "[dosbox]" "memsize=16" "[mixer]" "nosound=true" \
      "[dos]" "xms=$1" "ems=false" "umb=$2" "[autoexec]" "MOUNT C \"$work/C\"" \
      "MOUNT D \"$work/out\"" "C:" "CD \\W" "PATH C:\\BIN;Z:\\" "DOSINFO MEMORY >D:\\M0.TXT" \
      "HALYARD >NUL" "DOSINFO MEMORY >D:\\M1.TXT" "HALYARD STOP >NUL" "EXIT"
  } >"$work/memory.conf"
  rm -f "$work/out/M0.TXT" "$work/out/M1.TXT"
  timed_session "$work/memory.conf" "$work/home" 60 >/dev/null
  tr -d '\r' <"$work/out/M0.TXT" | sed 's/^/before_/' >"$work/out/M.TXT"
  tr -d '\r' <"$work/out/M1.TXT" >>"$work/out/M.TXT"
  awk -F= '{ v[$1] = $2 }
    END {
      printf "%d bytes below 640 KiB, %d above, %d KiB of extended memory\n",
        v["halyard_low"], v["halyard_high"], v["before_extended_free"] - v["extended_free"]
    }' "$work/out/M.TXT"
}
echo
echo "== HALYARD resident, default options (DOSINFO MEMORY, from the memory control blocks)"
echo "  conventional memory only: $(memory false false)"
echo "  with an XMS driver:       $(memory true false)"
echo "  with upper memory too:    $(memory true true)"

report() {  # NAME DOS_MS POSIX_US CALLS
  local dos_run=$((($2 - empty) / runs))
  echo "$1:"
  echo "  DOSBox: $dos_run ms a run ($runs runs, best of three sessions, less a session without runs)"
  echo "  POSIX:  $(($3 / 1000)).$(($3 % 1000 / 100)) ms a run (process start included)"
  echo "  $4 service calls a run: $(($4 * 1000 / (dos_run > 0 ? dos_run : 1))) a second on DOS," \
    "$(($4 * 1000000 / ($3 > 0 ? $3 : 1))) a second on POSIX"
}

echo
echo "== $(wc -c <"$work/posix/DENSE.ksm" | tr -d ' ')-byte dense macro file loaded by KEYSTOW"
dense_calls=$(calls "$build/bin/keystow" DENSE)
report KEYSTOW "$(best "KEYSTOW DENSE")" "$(posix "$build/bin/keystow" DENSE)" "$dense_calls"

echo
echo "== 2000-entry phone book converted by PBKCONV (single-line entries)"
book_calls=$(calls "$build/bin/pbkconv" BOOK.TXT BOOK y)
rm -f "$work/C/W/BOOK.PBK"
report PBKCONV "$(best "PBKCONV BOOK.TXT BOOK y <Y.TXT")" "$(posix "$build/bin/pbkconv" BOOK.TXT BOOK2 y)" \
  "$book_calls"
cmp -s "$work/posix/BOOK.pbk" "$work/C/W/BOOK.PBK" &&
  echo "Both builds wrote the same $(wc -c <"$work/posix/BOOK.pbk" | tr -d ' ')-byte book." ||
  echo "bench-dos-resident: the two builds' books differ" >&2

# One call each, timed by CALLTIME.EXE in one session with HALYARD loaded:
# a bare far call, DOS's own one-byte read, FileRead of one byte,
# KeyCodeFor and a call of no service, each warmed up for a second first.
echo
echo "== One call under DOSBox (nanoseconds, CALLTIME.EXE)"
cp "$dos_build/tests/bin/CALLTIME.EXE" "$work/C/BIN/"
{
  printf '%s\n' "[sdl]" "output=surface" "[dosbox]" "memsize=16" "[cpu]" "core=normal" \
    "cycles=max" "[mixer]" "nosound=true" "[speaker]" "pcspeaker=false" "[autoexec]" \
    "MOUNT C \"$work/C\"" "MOUNT D \"$work/out\"" "C:" "CD \\W" "PATH C:\\BIN;Z:\\" \
    "HALYARD >NUL" "CALLTIME >D:\\CALLS.TXT" "EXIT"
} >"$work/dosbox.conf"
timed_session "$work/dosbox.conf" "$work/home" 120 >/dev/null
tr -d '\r' <"$work/out/CALLS.TXT" | sed 's/^/  /'
# The same figures side by side: FileRead beside DOS's read, the others
# beside the entry's own cost (a call of no service), in bare far calls.
tr -d '\r' <"$work/out/CALLS.TXT" | awk -F= '
  { ns[$1] = $2 }
  END {
    bare = ns["bare_far_call_ns"]; dos = ns["dos_read_byte_ns"]; entry = ns["no_service_ns"]
    if (bare == "" || dos == "" || entry == "") { print "  (CALLTIME.EXE gave no figures)"; exit }
    printf "  FileRead 1 byte: %.2f us; DOS read: %.2f us; ratio %.2f\n",
      ns["file_read_byte_ns"] / 1000, dos / 1000, ns["file_read_byte_ns"] / dos
    printf "  entry (no service): %.2f us, %.1f bare far calls of %.2f us\n",
      entry / 1000, entry / bare, bare / 1000
    printf "  KeyCodeFor: %.2f us, the entry and %.1f bare far calls\n",
      ns["key_code_for_ns"] / 1000, (ns["key_code_for_ns"] - entry) / bare
  }'
