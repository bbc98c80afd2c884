// The client side of the resident: finding it by its signature in
// conventional memory and calling its numbered services through the gate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "binding/link.h"
#include "binding/registers.h"
#include "binding/segment.h"
#include "protocol/layout.h"

namespace binding {

// The room a program's buffers may take on every link: the data segment
// below the stack, offset 0 excepted.
inline constexpr size_t kStaticRoom = kStaticLimit - kStaticFirst;

// The near pointer of the member at `offset` of a program's buffers laid
// out from `base`.
constexpr uint16_t near_at(uint16_t base, size_t offset) {
  return static_cast<uint16_t>(base + offset);
}

struct FarPointer {
  uint16_t offset = 0;
  uint16_t segment = 0;
};

// The gate keeps these while a call is in progress instead of on the stack,
// so that the caller's arguments lie directly above the frame.
struct GateSaveArea {
  uint16_t si = 0;
  uint16_t di = 0;
  uint16_t return_offset = 0;
};

// One per program run: the binding's static state.
class Binding {
 public:
  explicit Binding(Link& link);

  // 1 when the resident was found and the service entry is set, else 0.
  // Searches once; later calls return the first answer.
  int16_t ResidentFind();

  // Enters the resident with the caller's arguments on the stack and the
  // caller's return offset on top of them. AX is the result.
  uint16_t ServiceGate(uint8_t number);

  // A service routine's body: pushes the argument words last first, calls
  // the gate as a near call would, removes the arguments again.
  uint16_t call(uint8_t number, std::span<const uint16_t> words);
  uint16_t call(uint8_t number, std::initializer_list<uint16_t> words) {
    return call(number, std::span<const uint16_t>(words.begin(), words.size()));
  }

  Segment& segment() { return segment_; }
  Registers& registers() { return regs_; }
  int16_t discovery_state() const { return discovery_state_; }
  FarPointer& service_entry() { return service_entry_; }
  const GateSaveArea& save_area() const { return save_; }
  // True once a call found the resident gone; from then on every call
  // answers kLostAnswer without reaching it. The answer means nothing of
  // its own (a service may answer the same word): this flag alone says
  // that the resident is gone.
  bool resident_lost() const { return lost_; }
  static constexpr uint16_t kLostAnswer = 0xFFFF;

  // DX of the last call: the resident's BX.
  uint16_t dx() const { return regs_.dx; }

  // Static storage in the data segment, laid out once at start-up, below
  // the stack. Returns the near pointer of a zero-filled area, or 0 (no
  // data) when fewer than size bytes are left.
  uint16_t reserve(uint16_t size);
  // Bytes that reserve() can still give.
  uint16_t free_room() const { return static_cast<uint16_t>(static_limit_ - next_static_); }
  uint16_t far_segment() const { return regs_.ds; }

  static constexpr uint16_t kStackTop = binding::kStackTop;
  static constexpr uint16_t kStackLimit = kStaticLimit;  // reserve() stays below
  // The gate's continuation point and the return offset of a service
  // routine's call site, as offsets in the client's code segment.
  static constexpr uint16_t kGateContinuation = 0x0141;
  static constexpr uint16_t kCallReturn = 0x0117;

 private:
  // The signature block after its first byte.
  using SignatureRest = std::array<uint8_t, protocol::kSignatureBlockSize - 1>;
  bool matches_signature(std::span<const uint8_t> image, uint32_t paragraph,
                         SignatureRest& rest) const;

  Link& link_;
  Segment segment_;
  Registers regs_;
  int16_t discovery_state_ = -1;
  bool lost_ = false;
  FarPointer service_entry_;
  GateSaveArea save_;
  uint16_t next_static_;
  uint16_t static_limit_;
};

}  // namespace binding
