// Host-only: the views' text in a std::string, for host tools and tests.
// Never included by code that the DOS build compiles.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "keys/body_decoder.h"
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

inline std::string body_string(std::span<const uint8_t> body) {
  StringSink out;
  decode_body(body, out);
  return out.text();
}

}  // namespace keys
