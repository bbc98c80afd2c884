// Where views write their text: a small interface, so that the same code
// fills a fixed buffer in a program and a string in a host tool. One form
// of hex and one of escaping for every view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace keys {

class Sink {
 public:
  virtual void write(std::string_view text) = 0;
  void put(char c) { write(std::string_view(&c, 1)); }

 protected:
  ~Sink() = default;
};

// Fills a caller's buffer; what does not fit is dropped and marks it.
class BufferSink final : public Sink {
 public:
  explicit BufferSink(std::span<char> buffer) : buffer_(buffer) {}
  void write(std::string_view text) override;

  std::string_view view() const { return {buffer_.data(), size_}; }
  bool overflowed() const { return overflowed_; }

 private:
  std::span<char> buffer_;
  size_t size_ = 0;
  bool overflowed_ = false;
};

// Takes everything and keeps nothing: for measuring and for dry runs.
class NullSink final : public Sink {
 public:
  void write(std::string_view text) override { size_ += text.size(); }
  size_t size() const { return size_; }

 private:
  size_t size_ = 0;
};

void write_decimal(Sink& out, int32_t value);
// Lower-case digits, exactly `digits` of them, no prefix.
void write_hex(Sink& out, uint32_t value, unsigned digits);
// "0x" and four digits.
void write_hex_word(Sink& out, uint16_t value);
// Printable ASCII as itself, '"' and '\\' behind a backslash, every other
// byte as \x and two digits.
void write_escaped(Sink& out, std::span<const uint8_t> bytes);

}  // namespace keys
