# shellcheck shell=bash
# Demo fragment for the DOS programs, sourced by the main demo script with
# BIN (the built programs), DOS_BIN (the DOS build's bin/), EXAMPLES and
# WORK set (DOSBOX may name another dosbox). One headless DOSBox session
# runs the tour's commands, each one's output redirected to a file; they
# are printed here afterwards as the DOS screen shows them. Skipped, in one
# line, without DOSBox or the DOS build. Runs in a subshell; safe under
# set -euo pipefail.
(
  echo
  dosbox=${DOSBOX:-$(command -v dosbox || true)}
  [ -n "$dosbox" ] || [ ! -x /usr/games/dosbox ] || dosbox=/usr/games/dosbox
  if [ -z "$dosbox" ] || [ ! -x "$dosbox" ]; then
    echo "== No DOS tour: dosbox is not installed and could not be (sudo apt-get install dosbox)"
    exit 0
  fi
  if [ ! -f "$DOS_BIN/APTCONV.EXE" ] || [ ! -f "$DOS_BIN/PBKCONV.EXE" ]; then
    echo "== No DOS tour: the DOS programs are not built in $DOS_BIN (make dos builds them)"
    exit 0
  fi

  programs=(APTCONV ISOLDER HALYARD KEYSTOW KEYPLAY PBKCONV)
  echo "== The DOS programs under DOSBox: ${programs[*]/%/.EXE}"
  dir="$WORK/dos"
  drive="$dir/C"
  mkdir -p "$drive/BIN" "$dir/capture" "$dir/home"
  for program in "${programs[@]}"; do cp "$DOS_BIN/$program.EXE" "$drive/BIN/"; done
  cp "$EXAMPLES/WEEKLY.DAT" "$drive/WEEKLY.DAT"
  cp "$EXAMPLES/MAIN.ksm" "$drive/MAIN.KSM"
  cp "$EXAMPLES/phones.txt" "$drive/PHONES.TXT"
  # Last week's conversion, an empty week, written before this week's data.
  head -c 4 "$EXAMPLES/WEEKLY.DAT" >"$drive/WEEKLY.APT"
  touch -d 2024-03-01T09:00:00 "$drive/WEEKLY.APT"
  touch -d 2024-03-08T09:00:00 "$drive/WEEKLY.DAT"

  # DOS text files: CR LF line ends.
  dos_text() { sed 's/$/\r/'; }
  dos_text >"$drive/UPDATE.BAT" <<'BAT'
@ECHO OFF
REM Converts WEEKLY.DAT again when WEEKLY.APT is missing or older.
IF NOT EXIST WEEKLY.APT GOTO CONVERT
ISOLDER WEEKLY.APT WEEKLY.DAT
IF ERRORLEVEL 1 GOTO CONVERT
ECHO WEEKLY.APT is up to date.
GOTO END
:CONVERT
ECHO WEEKLY.APT is older than WEEKLY.DAT: converting.
APTCONV WEEKLY.DAT
:END
BAT
  # The tour's own macro: it types a command line into the shell, then
  # leaves it, which ends the DOSBox session.
  dos_text >"$drive/TOUR.KSM" <<'KSM'
!{AltB} < Show the phone books>
DIR *.PBK >D:\TYPED.TXT{Return}
ECHO done>D:\DONE.TXT{Return}
EXIT{Return}
*
KSM
  # The commands typed at the prompt; each one's output is captured on D:.
  # KEYPLAY comes last: the keys it has typed are read by the shell once
  # the start-up commands have ended.
  commands=("TYPE UPDATE.BAT" "UPDATE" "UPDATE" "APTCONV NOTES.DAT" "HALYARD" "KEYSTOW"
    "HALYARD SLOTS" "PBKCONV PHONES.TXT PHONES n" "KEYSTOW TOUR"
    "KEYPLAY \"show the phone books\"")
  {
    printf '%s\n' "[sdl]" "output=surface" "[cpu]" "cycles=max" "[mixer]" "nosound=true" \
      "[speaker]" "pcspeaker=false" "[autoexec]" "MOUNT C \"$drive\"" \
      "MOUNT D \"$dir/capture\"" "C:" "PATH C:\\BIN;Z:\\"
    last=$((${#commands[@]} - 1))
    for i in "${!commands[@]}"; do
      [ "$i" -eq "$last" ] || printf 'Z:\\COMMAND.COM /C %s >D:\\%s.TXT\n' "${commands[$i]}" "$i"
    done
    # Run by the start-up shell itself, which keeps the quotes together.
    printf '%s >D:\\%s.TXT\n' "${commands[$last]}" "$last"
  } >"$dir/dosbox.conf"
  status=0
  HOME="$dir/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout -k 2 30 "$dosbox" -conf "$dir/dosbox.conf" -noconsole >/dev/null 2>&1 || status=$?
  if [ "$status" -ne 0 ] || [ ! -f "$dir/capture/DONE.TXT" ]; then
    echo "(DOSBox did not finish the tour: status $status)"
    exit 0
  fi
  echo "(one headless DOSBox session; its screen:)"
  for i in "${!commands[@]}"; do
    printf 'C:\\>%s\n' "${commands[$i]}"
    tr -d '\r' <"$dir/capture/$i.TXT"
    echo
  done
  echo "(the keys typed by the macro, read by the shell:)"
  echo 'C:\>DIR *.PBK'
  tr -d '\r' <"$dir/capture/TYPED.TXT"
  echo
  cd "$dir" || exit 1
  mkdir posix
  cp "$EXAMPLES/WEEKLY.DAT" posix/WEEKLY.DAT
  (cd posix && "$BIN/aptconv" WEEKLY.DAT >/dev/null)
  if cmp -s posix/WEEKLY.APT "$drive/WEEKLY.APT"; then
    echo "(WEEKLY.APT, $(wc -c <"$drive/WEEKLY.APT" | tr -d ' ') bytes, holds byte for byte what" \
      "the POSIX aptconv makes of WEEKLY.DAT.)"
  else
    echo "(WEEKLY.APT differs from what the POSIX aptconv makes of WEEKLY.DAT.)"
  fi
  if [ -f "$WORK/pbkconv/phones.pbk" ]; then
    if cmp -s "$WORK/pbkconv/phones.pbk" "$drive/PHONES.PBK"; then
      echo "(PHONES.PBK holds byte for byte what the POSIX pbkconv made of phones.txt.)"
    else
      echo "(PHONES.PBK differs from what the POSIX pbkconv made of phones.txt.)"
    fi
  fi
)
