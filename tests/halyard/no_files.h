// A file backend for tests of the resident core: it has no files and
// counts what reaches it.
#pragma once

#include <cstdint>
#include <vector>

#include "halyard/core/file_backend.h"
#include "protocol/status.h"

namespace halyard::testing {

class NoFiles final : public FileBackend {
 public:
  uint16_t open(uint32_t, ClientSegment&, Opening, uint16_t, uint16_t, uint16_t) override {
    ++opens;
    return protocol::kFileNotFound;
  }
  BackendFile* find(uint32_t, const ClientSegment&, uint16_t) override { return nullptr; }
  uint16_t close(uint32_t, const ClientSegment&, uint16_t) override {
    return protocol::kInvalidHandle;
  }
  uint16_t remove(uint32_t, const ClientSegment&, uint16_t, uint16_t) override {
    return protocol::kFileNotFound;
  }
  void release(uint32_t client) override { released.push_back(client); }

  int opens = 0;
  std::vector<uint32_t> released;
};

}  // namespace halyard::testing
