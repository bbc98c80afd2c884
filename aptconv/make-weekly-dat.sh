#!/usr/bin/env bash
# Writes examples/WEEKLY.DAT: a 4-byte header and five 56-byte weekly
# records, two of them carrying a drop mark. Run from anywhere:
#   aptconv/make-weekly-dat.sh [output]
set -euo pipefail
export LC_ALL=C
out=${1:-"$(cd "$(dirname "$0")/.." && pwd)/examples/WEEKLY.DAT"}

# record TEXT TRAILING: 43 bytes of text, blank-padded, then the 13 bytes of
# the trailing block and the last byte, as printf escapes (octal).
#   43..46  four bytes carried over
#   47..50  drop mark: all zero keeps the record, anything else drops it
#   51..54  four bytes carried over
#   55      last byte, not carried over
record() {
  printf '%-43.43s' "$1"
  # shellcheck disable=SC2059  # the escapes are the bytes
  printf "$2"
}

{
  printf 'WK\001\000'                                   # header
  record "Mon 09:00 Staff meeting, room 4"  '\001\011\000\074\000\000\000\000\012\000\036\000\377'
  record "Tue 14:30 Dentist"                '\002\016\036\036\001\000\000\000\000\000\000\000\377'
  record "Wed 12:00 Lunch with Alex"        '\003\014\000\132\000\000\000\000\005\000\017\000\377'
  record "Thu 10:00 Budget review (moved)"  '\004\012\000\074\000\000\200\000\000\000\000\000\377'
  record "Fri 16:00 Weekly report due"      '\005\020\000\036\000\000\000\000\001\000\000\000\377'
} >"$out"

size=$(wc -c <"$out")
if [ "$size" -ne $((4 + 56 * 5)) ]; then
  echo "make-weekly-dat: wrote $size bytes, expected $((4 + 56 * 5))" >&2
  exit 1
fi
