#!/bin/sh
# install_test.sh BUILD_DIR SOURCE_DIR
# Installs the build into a temporary prefix and checks the tree file by
# file; installs once more under DESTDIR; then works with the installed
# programs only: a resident of its own, a macro file loaded and played, a
# phone book and its listing, a weekly file and its listings, and a
# file-age test.
set -u
build=$1
source=$2
cmake=${CMAKE:-cmake}

work=$(mktemp -d "${TMPDIR:-/tmp}/halyard-install.XXXXXX") || exit 1
prefix=$work/prefix
export HALYARD_DIR="$work/resident"
unset XDG_RUNTIME_DIR

cleanup() {
  if [ -x "$prefix/bin/halyard" ]; then "$prefix/bin/halyard" stop >/dev/null 2>&1; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

. "$(dirname "$0")/limited.sh"

# expect STATUS EXPECTED_OUTPUT COMMAND...: the command's standard output
# (with standard error) and exit status must be exactly these.
expect() {
  want_status=$1
  want_output=$2
  shift 2
  got_output=$(limited "$@" 2>&1)
  got_status=$?
  [ "$got_status" -eq "$want_status" ] ||
    fail "$*: exit status $got_status, expected $want_status; output: $got_output"
  [ "$got_output" = "$want_output" ] ||
    fail "$*: output
---
$got_output
---
expected
---
$want_output
---"
}

# The tree that an install into PREFIX leaves there, and nothing else.
programs="keystow keyplay pbkconv aptconv isolder halyard pbkdump aptdump"
expected_tree() {
  printf '%s\n' bin lib lib/systemd lib/systemd/user lib/systemd/user/halyard.service \
    share share/man share/man/man1
  for program in $programs; do
    printf '%s\n' "bin/$program" "share/man/man1/$program.1"
  done
}

tree_of() {
  (cd "$1" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort)
}

check_tree() {
  root=$1
  tree_of "$root" >"$work/tree.got"
  expected_tree | LC_ALL=C sort >"$work/tree.want"
  diff "$work/tree.want" "$work/tree.got" >"$work/tree.diff" || {
    cat "$work/tree.diff" >&2
    fail "the installed tree under $root differs from the expected one (< expected, > installed)"
  }
  for program in $programs; do
    [ -f "$root/bin/$program" ] && [ -x "$root/bin/$program" ] ||
      fail "$root/bin/$program is not an executable file"
    cmp -s "$source/man/$program.1" "$root/share/man/man1/$program.1" ||
      fail "$root/share/man/man1/$program.1 is not the page of the source tree"
    [ ! -x "$root/share/man/man1/$program.1" ] || fail "$program.1 is installed executable"
  done
}

# The unit file names the halyard of the prefix it was installed for.
check_unit() {
  unit=$1
  unit_prefix=$2
  [ ! -x "$unit" ] || fail "$unit is installed executable"
  ! grep -q '@' "$unit" || fail "$unit holds an unreplaced @VARIABLE@"
  for section in '[Unit]' '[Service]' '[Install]'; do
    grep -qxF "$section" "$unit" || fail "$unit has no $section section"
  done
  starts=$(grep -c '^ExecStart=' "$unit")
  [ "$starts" -eq 1 ] || fail "$unit has $starts ExecStart lines"
  grep -qxF "ExecStart=$unit_prefix/bin/halyard serve" "$unit" ||
    fail "$unit does not start $unit_prefix/bin/halyard serve: $(grep '^ExecStart=' "$unit")"
  grep -qxF 'WantedBy=default.target' "$unit" || fail "$unit is not wanted by default.target"
}

# --- The install into a prefix. ------------------------------------------
limited "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "cmake --install $build --prefix $prefix"
}
check_tree "$prefix"
check_unit "$prefix/lib/systemd/user/halyard.service" "$prefix"

# --- The same under DESTDIR: everything lands below it, the unit names the
# prefix without it.
stage=$work/stage
DESTDIR=$stage limited "$cmake" --install "$build" --prefix /opt/halyard \
  >"$work/install-destdir.log" 2>&1 || {
  cat "$work/install-destdir.log" >&2
  fail "DESTDIR=$stage cmake --install $build --prefix /opt/halyard"
}
outside=$(tree_of "$stage" | grep -v -e '^opt$' -e '^opt/halyard$' -e '^opt/halyard/')
[ -z "$outside" ] || fail "DESTDIR install wrote outside the prefix: $outside"
check_tree "$stage/opt/halyard"
check_unit "$stage/opt/halyard/lib/systemd/user/halyard.service" /opt/halyard

# --- The uninstall takes every file away again, and only those: a file of
# another program beside them stays.
touch "$stage/opt/halyard/bin/other"
DESTDIR=$stage limited "$cmake" -DPREFIX=/opt/halyard -P "$source/cmake/uninstall.cmake" \
  >"$work/uninstall.log" 2>&1 || {
  cat "$work/uninstall.log" >&2
  fail "DESTDIR=$stage cmake -DPREFIX=/opt/halyard -P cmake/uninstall.cmake"
}
left=$(cd "$stage/opt/halyard" && find . -type f | sed 's|^\./||')
[ "$left" = "bin/other" ] || fail "the uninstall left behind: $left"

# --- The installed programs at work, from a directory of their own. --------
bin=$prefix/bin
mkdir "$work/files" && cd "$work/files" || fail "cannot make $work/files"

expect 1 "Halyard must be loaded." "$bin/keyplay" Greeting
started=$(limited "$bin/halyard" start 2>&1) || fail "$bin/halyard start: exit status $?"
[ -S "$HALYARD_DIR/socket" ] || fail "the installed halyard made no socket in $HALYARD_DIR"
[ "$started" = "Halyard is loaded in $HALYARD_DIR (pid $(cat "$HALYARD_DIR/pid"))." ] ||
  fail "$bin/halyard start: output $started"
expect 0 "Halyard is already loaded." "$bin/halyard" start

printf '!{F2} <-Greeting>\nHi{Return}\n*\n!x <-Other>\n{TYPE;%%a}\n*\n' >demo.ksm
expect 0 "Loading macros; Please Wait.
Done." "$bin/keystow" demo
expect 0 "" "$bin/keyplay" greeting
expect 3 "Couldn't find Nothing." "$bin/keyplay" Nothing
expect 0 "0 480069000d00" "$bin/halyard" played --hex
expect 0 "0 Hi{Return}" "$bin/halyard" played
# The store as a macro file, which loads back to the same store.
expect 0 '; File: "demo.ksm"
!{F2} < Greeting>
Hi{Return}
*
!x < Other>
{TYPE;%a}
*' "$bin/halyard" slots
json=$(limited "$bin/halyard" slots --json) || fail "halyard slots --json"
case $json in
  '{"file": "demo.ksm", "slots": [{"slot": 0, "description": "Greeting'*'"key": 15360, "body": "480069000d00"}, {"slot": 1,'*) ;;
  *) fail "halyard slots --json after loading demo.ksm: $json" ;;
esac
limited "$bin/halyard" slots >again.ksm || fail "halyard slots"
expect 0 "Loading macros; Please Wait.
Done." "$bin/keystow" again
again=$(limited "$bin/halyard" slots --json) || fail "halyard slots --json"
[ "$again" = "$(printf '%s' "$json" | sed 's/"demo.ksm"/"again.ksm"/')" ] ||
  fail "the store loaded from halyard slots differs: $again"

printf 'Smith, John  555-1234\nAdams, Ann  555-9876\n' >phones.txt
expect 0 "

Converting Phone book phones.txt to phones.pbk with single line entries
..
Number of entries converted: 2" "$bin/pbkconv" phones.txt phones y
[ "$(wc -c <phones.pbk | tr -d ' ')" -eq $((8010 + 2 * 72)) ] ||
  fail "phones.pbk is $(wc -c <phones.pbk) bytes, expected $((8010 + 2 * 72))"
expect 0 "phones.pbk: 2 entries in 2 blocks
   1  Adams, Ann  555-9876
   2  Smith, John  555-1234" "$bin/pbkdump" phones.pbk

expect 0 "Halyard unloaded." "$bin/halyard" stop
[ ! -e "$HALYARD_DIR/socket" ] || fail "halyard stop left the socket behind"
expect 1 "Halyard must be loaded." "$bin/keyplay" Greeting
expect 1 "Halyard must be loaded." "$bin/keystow" demo
expect 1 "Halyard is not loaded." "$bin/halyard" stop

# A weekly file of its header and one record without a drop mark.
head -c 60 /dev/zero >WEEKLY.DAT
expect 0 "Conversion done: weekly.apt created" "$bin/aptconv" WEEKLY.DAT
[ "$(wc -c <WEEKLY.APT | tr -d ' ')" -eq 60 ] || fail "WEEKLY.APT is not 60 bytes"
summary=$(limited "$bin/aptdump" WEEKLY.DAT | tail -n 1)
[ "$summary" = "1 record place: 1 kept, 0 dropped; aptconv writes WEEKLY.APT of 60 bytes" ] ||
  fail "aptdump WEEKLY.DAT ends with: $summary"
summary=$(limited "$bin/aptdump" WEEKLY.APT | tail -n 1)
[ "$summary" = "1 record, as aptconv writes it" ] || fail "aptdump WEEKLY.APT ends with: $summary"
expect 1 "This is not weekly.dat file" "$bin/aptconv" phones.txt

touch -t 202001010000 old.txt
touch new.txt
expect 1 "" "$bin/isolder" old.txt new.txt
expect 0 "" "$bin/isolder" new.txt old.txt
expect 0 "" "$bin/isolder" old.txt missing.txt

echo "ok: installed tree and installed programs"
