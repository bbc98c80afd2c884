#!/bin/sh
# Writes HALYARD.EXE: the transient's MZ program, then the resident image's
# header (laid out as ImageHeader in halyard/dos/resident.h, its magic
# kImageMagic) and the image (its code segment, then its data segment),
# which DOS does not load, since they lie past the MZ header's pages. Adds the
# image's figures to the sizes the build prints.
# Usage: carry-image.sh NM IMAGE.elf IMAGE.bin TRANSIENT.EXE OUT.EXE
set -eu
nm=$1 elf=$2 image=$3 transient=$4 out=$5

symbol() {
  value=$("$nm" "$elf" | awk -v s="$1" '$3 == s { print $1 }')
  [ -n "$value" ] || { echo "carry-image: $elf has no symbol $1" >&2; exit 1; }
  echo $((0x$value))
}

paragraphs() {
  echo $((($1 + 15) / 16))
}

image_end=$(symbol __image_end)
size=$(wc -c <"$image")
[ "$size" -eq "$image_end" ] || {
  echo "carry-image: $image holds $size bytes, the link says $image_end" >&2
  exit 1
}
block=$(($(symbol __data_paragraph) + $(symbol __data_paragraphs)))
resident=$(($(paragraphs "$(symbol halyard_resident_end)") + $(paragraphs "$(symbol __bss_end)")))
init=$(symbol halyard_image_init)
code_end=$(symbol __code_end)

word() {
  printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $((($1 >> 8) & 255)))"
}

mkdir -p "$(dirname "$out")"
{
  cat "$transient"
  printf 'hyIm'
  word $((size & 65535))
  word $((size >> 16))
  word "$block"
  word "$init"
  word 0
  word 0
  cat "$image"
} >"$out.tmp"
mv "$out.tmp" "$out"
echo "HALYARD.EXE with its resident image: $(wc -c <"$out") bytes; the image's code $code_end bytes, its load takes $block paragraphs, a low load keeps $((16 + resident)) paragraphs ($(((16 + resident) * 16)) bytes)" >"$image.size"
