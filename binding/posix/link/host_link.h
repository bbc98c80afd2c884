// The link to a live `halyard` on this host: the data segment is shared
// memory handed to the resident, the far call rings a doorbell in it, and
// conventional memory is the resident's published image. Without a live,
// safe resident the image is blank, so the signature scan finds nothing.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "binding/link.h"
#include "host/posix/os.h"

namespace host::posix {

class HostLink final : public binding::Link {
 public:
  explicit HostLink(Os& os);
  ~HostLink() override;
  HostLink(const HostLink&) = delete;
  HostLink& operator=(const HostLink&) = delete;

  uint8_t* segment() override;
  bool read_conventional(uint32_t at, std::span<uint8_t> out) override;
  std::span<const uint8_t> conventional_image() override { return conventional_memory(); }
  bool far_call(binding::Registers& regs) override;

 private:
  std::span<const uint8_t> conventional_memory();

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace host::posix
