// Host-only: the views' text in a std::string, for host tools and tests.
// Never included by code that the DOS build compiles.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "keys/body_writer.h"
#include "keys/key_names.h"
#include "keys/sink.h"

namespace keys {

class StringSink final : public Sink {
 public:
  void write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

inline std::string key_name_string(uint16_t key) {
  StringSink out;
  write_key_name(out, key);
  return out.text();
}

// The body in the notation, or nothing when no text gives these bytes.
inline std::optional<std::string> body_string(std::span<const uint8_t> body,
                                              Layout layout = Layout::kOneLine) {
  StringSink out;
  if (!write_body(body, out, layout)) return std::nullopt;
  return out.text();
}

}  // namespace keys
