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
inline constexpr long kDefaultBlocks = 32768 + 1024;
// Loaded high, what stays below 640 KiB: the PSP and the stub that holds
// the signature block.
inline constexpr long kMostLowWhenHigh = 8192;

}  // namespace dos_test
