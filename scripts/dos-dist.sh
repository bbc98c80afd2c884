#!/usr/bin/env bash
# dos-dist.sh DOS_BUILD: makes what a DOS user downloads, from a finished
# DOS build: the folder DOS_BUILD/dist/HALYARD (the six programs, README.TXT,
# DEMO.BAT and the example files, as DOS text: CR LF, code page 437) and
# DOS_BUILD/dist/halyard-dos-VERSION.zip holding that folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
dist=$build/dist
folder=$dist/HALYARD
programs=(HALYARD KEYSTOW KEYPLAY PBKCONV APTCONV ISOLDER)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "dos-dist: no project version in $build/CMakeCache.txt" >&2; exit 1; }

rm -rf "$folder" "$dist"/halyard-dos-*.zip
mkdir -p "$folder"
for program in "${programs[@]}"; do cp "$build/bin/$program.EXE" "$folder/"; done

# DOS text: CR LF line ends, code page 437 (iconv fails on anything else).
dos_text() { iconv -f UTF-8 -t CP437 | sed 's/\r$//; s/$/\r/'; }

# Kilobytes of conventional memory that a program keeps, from the build.
keeps_kb() {
  local bytes
  bytes=$(sed -n 's/.*keeps [0-9]* paragraphs (\([0-9]*\) bytes).*/\1/p' "$build/elf/$1.bin.size")
  [ -n "$bytes" ] || { echo "dos-dist: no size of $1.EXE in $build/elf" >&2; exit 1; }
  echo $(((bytes + 1023) / 1024))
}
readme=$(cat "$root/package/dos/README.TXT")
readme=${readme//@VERSION@/$version}
for program in "${programs[@]}"; do
  readme=${readme//@KEEPS:$program@/$(keeps_kb "$program")}
done
printf '%s\n' "$readme" | dos_text >"$folder/README.TXT"
dos_text <"$root/package/dos/DEMO.BAT" >"$folder/DEMO.BAT"
dos_text <"$root/package/dos/DEMO.KSM" >"$folder/DEMO.KSM"

# The examples, already bytes of code page 437, get DOS line ends.
crlf() { sed 's/\r$//; s/$/\r/'; }
crlf <"$root/examples/MAIN.ksm" >"$folder/MAIN.KSM"
crlf <"$root/examples/phones.txt" >"$folder/PHONES.TXT"
crlf <"$root/examples/isolder-old.txt" >"$folder/OLDER.TXT"
crlf <"$root/examples/isolder-new.txt" >"$folder/NEWER.TXT"
cp "$root/examples/WEEKLY.DAT" "$folder/WEEKLY.DAT"
# ISOLDER's pair: one written a minute before the other.
touch -d 2024-03-01T09:00:00 "$folder/OLDER.TXT"
touch -d 2024-03-01T09:01:00 "$folder/NEWER.TXT"

zip_file=$dist/halyard-dos-$version.zip
(cd "$dist" && zip -q -r -X "$zip_file" HALYARD)
echo "The DOS package: $folder"
echo "             and $zip_file"
