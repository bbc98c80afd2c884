#!/bin/sh
# Writes the symbol ordering file of HALYARD.EXE: every function that the
# resident reaches, found by a link of the resident's part alone, and then
# halyard_resident_end, where the kept code ends. The roots are the global
# symbols of the resident's assembly (its entries and hooks), but for the
# load's own: the image's init and the move to the final home.
# Usage: resident-order.sh LLD NM ROOTS.ld OUT OBJECT...
set -eu
lld=$1 nm=$2 script=$3 out=$4
shift 4
roots=""
for object in "$@"; do
  case $object in
    */halyard/dos/stay.S.obj | */halyard/dos/image_start.S.obj) ;;
    */halyard/dos/*.S.obj)
      for symbol in $("$nm" --defined-only -g "$object" | awk '{ print $3 }'); do
        roots="$roots -u $symbol"
      done
      ;;
  esac
done
[ -n "$roots" ] || { echo "resident-order: no resident entries found" >&2; exit 1; }
# shellcheck disable=SC2086
"$lld" -T "$script" --gc-sections --no-check-sections -e 0 $roots -o "$out.elf" "$@"
"$nm" --defined-only "$out.elf" | awk '$2 ~ /^[tTwW]$/ { print $3 }' >"$out.tmp"
echo halyard_resident_end >>"$out.tmp"
mv "$out.tmp" "$out"
