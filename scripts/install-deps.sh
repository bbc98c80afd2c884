#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on a Debian machine,
# when something is missing. Without the rights to install, prints the one
# command that does and fails.
set -euo pipefail

need=()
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
command -v dosbox >/dev/null || need+=(dosbox)
command -v timeout >/dev/null || need+=(coreutils)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  need+=(libclang-rt-dev)

[ ${#need[@]} -eq 0 ] && exit 0

command="apt-get install -y ${need[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=""
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo_cmd="sudo"
else
  echo "missing: ${need[*]}" >&2
  echo "install them with: sudo apt-get update && sudo $command" >&2
  exit 1
fi
echo "installing: ${need[*]}"
$sudo_cmd apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q "${need[@]}"
