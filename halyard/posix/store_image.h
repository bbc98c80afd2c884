// The macro store as bytes, for a terminal of the resident (`halyard
// shell`): each slot's key and body, and a digest that names what it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "halyard/core/macro_store.h"
#include "halyard/core/store_arena.h"

namespace halyard {

// The count of calls that set a slot (4 bytes), then slot by slot: the
// description, key (2 bytes), body length (2 bytes), body; little-endian.
std::string store_image(const MacroStore& store, uint32_t changes);
// FNV-1a of the image, as 8 hex digits.
std::string image_digest(const std::string& image);

// A store filled from an image, for the terminal's own machine.
class ImageStore {
 public:
  ImageStore();
  // False, leaving the store as it was, when the image is damaged.
  bool load(const std::string& image);
  const MacroStore& store() const { return store_; }

 private:
  std::vector<uint8_t> bytes_;
  BufferArena arena_;
  MacroStore store_;
};

// The admin command that answers the store's image once it is free and its
// digest differs from the one that follows the word; then a blank and the
// process id of the terminal that asks.
inline constexpr char kStoreAfterCommand[] = "store-after ";

// What a terminal's wait answers: the first byte says which.
inline constexpr char kStoreAnswer[] = "S";
inline constexpr char kRunsAnswer[] = "R";

struct StoreAfter {
  std::string digest;
  int terminal = 0;
};
std::string store_after_command(const StoreAfter& asked);
// False when the words after the command are no digest and process id.
bool parse_store_after(const std::string& words, StoreAfter& asked);

// Admin commands by which a terminal has the runs its machine starts by a
// hot key, or drops, kept in the played log: the command, then the slot.
inline constexpr char kPlayedHotCommand[] = "played-hot ";
inline constexpr char kPlayedDroppedCommand[] = "played-dropped ";
// The slot after such a command; false when the words are no slot number.
bool parse_played_slot(const std::string& words, int& slot);

}  // namespace halyard
