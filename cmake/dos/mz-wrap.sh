#!/bin/sh
# Wraps a linked DOS program in a relocation-free MZ header: the image is
# the code segment followed by the data segment; DOS sets SS:SP to the top
# of the data segment's stack, which lies past the image, and the start-up
# code takes DS and ES from SS. Writes the size and the memory kept to
# IMAGE.bin.size, which the build prints.
# Usage: mz-wrap.sh NM PROGRAM.elf IMAGE.bin OUT.EXE
set -eu
nm=$1 elf=$2 image=$3 out=$4

symbol() {
  value=$("$nm" "$elf" | awk -v s="$1" '$3 == s { print $1 }')
  [ -n "$value" ] || { echo "mz-wrap: $elf has no symbol $1" >&2; exit 1; }
  echo $((0x$value))
}

entry=$(symbol _start)
data_paragraph=$(symbol __data_paragraph)
data_paragraphs=$(symbol __data_paragraphs)
stack_top=$(symbol __stack_top)
image_end=$(symbol __image_end)
size=$(wc -c <"$image")
[ "$size" -eq "$image_end" ] || {
  echo "mz-wrap: $image holds $size bytes, the link says $image_end" >&2
  exit 1
}

header=32
file_size=$((header + size))
image_paragraphs=$(((size + 15) / 16))
needed=$((data_paragraph + data_paragraphs))
min_alloc=$((needed > image_paragraphs ? needed - image_paragraphs : 0))

word() {
  printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $((($1 >> 8) & 255)))"
}

{
  printf 'MZ'
  word $((file_size % 512))        # bytes in the last page
  word $(((file_size + 511) / 512)) # pages
  word 0                           # relocations
  word $((header / 16))            # header paragraphs
  word "$min_alloc"                # paragraphs needed past the image
  word 65535                       # as many as there are (shrunk at start)
  word "$data_paragraph"           # SS
  word "$stack_top"                # SP
  word 0                           # checksum
  word "$entry"                    # IP
  word 0                           # CS
  word 28                          # relocation table offset
  word 0                           # overlay
  word 0
  word 0
  cat "$image"
} >"$out.tmp"
mv "$out.tmp" "$out"
kept=$((16 + needed))
echo "$(basename "$out"): $file_size bytes, keeps $kept paragraphs ($((kept * 16)) bytes)" >"$image.size"
