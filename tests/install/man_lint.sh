#!/bin/sh
# man_lint.sh PAGE NAME
# A manual page must format without a single warning (groff with all
# warnings on, for the default device and for a terminal, and mandoc's lint
# where mandoc is installed), and must carry the sections that every page of
# this package has.
set -u
page=$1
name=$2
failed=0

fail() {
  echo "FAIL: $page: $*" >&2
  failed=1
}

[ -r "$page" ] || {
  echo "FAIL: $page: no such page" >&2
  exit 1
}
command -v groff >/dev/null 2>&1 || {
  echo "FAIL: groff is not installed (Debian: groff-base)" >&2
  exit 1
}

# groff: any diagnostic at all is a failure.
for device in "" "-Tutf8"; do
  # shellcheck disable=SC2086 # $device is empty or one word
  out=$(groff -ww -man $device -z "$page" 2>&1)
  status=$?
  if [ "$status" -ne 0 ] || [ -n "$out" ]; then
    fail "groff -ww -man ${device:+$device }-z (status $status):"
    printf '%s\n' "$out" >&2
  fi
done

if command -v mandoc >/dev/null 2>&1; then
  out=$(mandoc -T lint -W warning "$page" 2>&1)
  status=$?
  if [ "$status" -ne 0 ] || [ -n "$out" ]; then
    fail "mandoc -T lint (status $status):"
    printf '%s\n' "$out" >&2
  fi
else
  echo "note: mandoc is not installed; only groff checked $page"
fi

# The title line names the program in section 1.
upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
first=$(grep -m 1 '^\.' "$page")
case $first in
  ".TH $upper 1 "*) ;;
  *) fail "the first request is not '.TH $upper 1 ...': $first" ;;
esac

# The NAME section starts with the program's name.
name_line=$(sed -n '/^\.SH NAME$/{n;p;q;}' "$page")
case $name_line in
  "$name \\- "*) ;;
  *) fail "the NAME section does not start with '$name \\- ': $name_line" ;;
esac

for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
  grep -q -e "^\.SH $section\$" -e "^\.SH \"$section\"\$" "$page" || fail "no section $section"
done

# Every page that it points to is one of this package or a system page.
for ref in $(sed -n 's/^\.BR \([a-z]*\) (\([0-9]\)).*/\1.\2/p' "$page" | sort -u); do
  case $ref in
    keystow.1 | keyplay.1 | pbkconv.1 | aptconv.1 | isolder.1 | halyard.1) ;;
    pbkdump.1 | aptdump.1) ;;
    systemctl.1 | test.1) ;;
    *) fail "refers to $ref, which is no page of this package" ;;
  esac
done

[ "$failed" -eq 0 ] && echo "ok: $page"
exit "$failed"
