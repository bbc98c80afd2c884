#!/usr/bin/env bash
# Installs, on a Debian machine, what the named parts of the work need when
# something is missing; without a name, everything (the build, the tests,
# the demo, CI). Without the rights to install, prints the one command that
# does and fails. Parts named after --optional are installed where they can
# be, and their absence alone is no failure.
#
#   scripts/install-deps.sh [PART...] [--optional PART...]
#
# Parts: build (the POSIX programs and their tests, tmux and libvterm for
# the terminal ones), dos (the DOS programs),
# dosbox (running them), freedos (running them on FreeDOS under QEMU),
# dist (the DOS package), man (the manual-page
# tests), mandoc (their optional lint), format (clang-format), asan (the sanitizer build), fuzz (the fuzz
# targets), bench (the benchmarks).
set -euo pipefail

all_parts=(build dos dosbox freedos dist man mandoc format asan fuzz bench)

# Each part's needs, a command or file and the package that gives it.
needs_of() {
  case $1 in
    build) echo "cmake:cmake ninja:ninja-build g++:g++ make:make git:git tmux:tmux pkg-config:pkg-config" \
      "/usr/include/gtest/gtest.h:libgtest-dev /usr/include/gmock/gmock.h:libgmock-dev" \
      "/usr/include/vterm.h:libvterm-dev" ;;
    dos) echo "cmake:cmake ninja:ninja-build make:make clang++:clang ld.lld:lld llvm-objcopy:llvm" ;;
    dosbox) echo "dosbox:dosbox timeout:coreutils mkfs.fat:dosfstools" ;;
    freedos) echo "qemu-system-i386:qemu-system-x86 mcopy:mtools mformat:mtools timeout:coreutils" ;;
    dist) echo "zip:zip iconv:libc-bin" ;;
    man) echo "groff:groff-base" ;;
    mandoc) echo "mandoc:mandoc" ;;
    format) echo "clang-format:clang-format git:git" ;;
    asan) echo "clang++:clang" ;;
    fuzz) echo "clang++:clang fuzzer-runtime:libclang-rt-dev" ;;
    bench) echo "/usr/include/benchmark/benchmark.h:libbenchmark-dev" ;;
    *)
      echo "install-deps.sh: unknown part $1 (parts: ${all_parts[*]})" >&2
      exit 2
      ;;
  esac
}

present() {
  case $1 in
    /*) [ -f "$1" ] ;;
    dosbox) command -v dosbox >/dev/null || [ -x /usr/games/dosbox ] ;;
    mkfs.fat) command -v mkfs.fat >/dev/null || [ -x /usr/sbin/mkfs.fat ] ;;
    fuzzer-runtime) ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a \
      >/dev/null 2>&1 ;;
    *) command -v "$1" >/dev/null ;;
  esac
}

required=()
optional_parts=()
while [ $# -gt 0 ]; do
  if [ "$1" = --optional ]; then
    shift
    optional_parts+=("$@")
    break
  fi
  required+=("$1")
  shift
done
[ ${#required[@]} -gt 0 ] || [ ${#optional_parts[@]} -gt 0 ] || required=("${all_parts[@]}")

for part in ${required[@]+"${required[@]}"} ${optional_parts[@]+"${optional_parts[@]}"}; do
  needs_of "$part" >/dev/null
done

# The missing packages of some parts, each named once, in order.
missing_of() {
  local part entry found=()
  for part in "$@"; do
    for entry in $(needs_of "$part"); do
      present "${entry%%:*}" || found+=("${entry#*:}")
    done
  done
  [ ${#found[@]} -eq 0 ] || printf '%s\n' "${found[@]}" | awk '!seen[$0]++' | tr '\n' ' '
}

read -r -a need <<<"$(missing_of ${required[@]+"${required[@]}"})"
read -r -a optional <<<"$(missing_of ${optional_parts[@]+"${optional_parts[@]}"})"

[ ${#need[@]} -eq 0 ] && [ ${#optional[@]} -eq 0 ] && exit 0

all=("${need[@]}" "${optional[@]}")
command="apt-get install -y ${all[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=""
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo_cmd="sudo"
elif [ ${#need[@]} -eq 0 ]; then
  exit 0
else
  echo "missing: ${need[*]}" >&2
  echo "install them with: sudo apt-get update && sudo $command" >&2
  exit 1
fi
echo "installing: ${all[*]}"
$sudo_cmd apt-get update -q
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q "${need[@]}"
fi
if [ ${#optional[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q "${optional[@]}" || true
fi
