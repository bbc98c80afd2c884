#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on a Debian machine,
# when something is missing. Without the rights to install, prints the one
# command that does and fails. With --dosbox-optional (the demo) DOSBox is
# installed where it can be, and its absence alone is no failure.
set -euo pipefail

need=()
optional=()
if [ "${1:-}" = --dosbox-optional ] && ! command -v dosbox >/dev/null; then
  optional+=(dosbox)
fi
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v clang++ >/dev/null || need+=(clang)
command -v ld.lld >/dev/null || need+=(lld)
command -v llvm-objcopy >/dev/null || need+=(llvm)
command -v clang-format >/dev/null || need+=(clang-format)
command -v make >/dev/null || need+=(make)
command -v git >/dev/null || need+=(git)
command -v groff >/dev/null || need+=(groff-base)
command -v mandoc >/dev/null || need+=(mandoc)
command -v dosbox >/dev/null || [ ${#optional[@]} -gt 0 ] || need+=(dosbox)
command -v timeout >/dev/null || need+=(coreutils)
command -v tmux >/dev/null || need+=(tmux)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  need+=(libclang-rt-dev)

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
