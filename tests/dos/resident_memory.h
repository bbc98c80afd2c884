// The memory HALYARD takes as DOSINFO MEMORY reads it from DOS's chain of
// memory blocks: before the load, while loaded and after STOP, for the
// tests on DOSBox and on a real DOS kernel.
#pragma once

#include <string>
#include <vector>

namespace dos_test {

inline constexpr char kMemoryProbe[] = "DOSINFO MEMORY";

// The commands in order; the probes are at the indices of MemorySteps.
inline std::vector<std::string> memory_commands() {
  return {kMemoryProbe, "HALYARD", kMemoryProbe, "HALYARD STOP", kMemoryProbe};
}

struct MemorySteps {
  static constexpr size_t kBefore = 0, kLoad = 1, kLoaded = 2, kStop = 3, kAfter = 4;
};

// The store and the played ring of a load with the defaults.
inline constexpr long kStoreBytes = 32768;
inline constexpr long kDefaultBlocks = kStoreBytes + 1024;
// With the store in extended memory, what stays below 640 KiB at most.
inline constexpr long kMostLowWithExtended = 65536;
// Loaded high, what stays below 640 KiB: the PSP and the stub that holds
// the signature block.
inline constexpr long kMostLowWhenHigh = 8192;

// The free memory in which every HALYARD command but the load must run, in
// KiB, and a figure under which none can.
inline constexpr int kCommandMemory = 40;
inline constexpr int kTooLittleMemory = 30;

// The least free memory in which a load with the defaults runs, in KiB,
// with conventional memory alone, with extended memory and with upper
// memory; the figures the documentation gives.
inline constexpr int kLoadMemory = 156;
inline constexpr int kLoadMemoryExtended = 124;
inline constexpr int kLoadMemoryUpper = 102;

// A command run by DOSINFO with only `kib` KiB left free for it, HALYARD.EXE
// named in `directory` (DOSBox's, else the FreeDOS floppy's root).
inline std::string in_free_memory(int kib, const std::string& halyard_words,
                                  const std::string& directory = "C:\\BIN\\") {
  return "DOSINFO SHRINK " + std::to_string(kib) + " " + directory + "HALYARD.EXE " + halyard_words;
}

}  // namespace dos_test
