// A short text built in a fixed buffer: messages with numbers in them, for
// code that has no heap. Whatever passes the capacity is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace host {

template <size_t N>
class Text {
 public:
  Text& operator<<(std::string_view text) {
    for (char c : text) put(c);
    return *this;
  }
  Text& operator<<(char c) {
    put(c);
    return *this;
  }
  Text& decimal(uint32_t value) {
    char digits[10];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) put(digits[--n]);
    return *this;
  }
  Text& signed_decimal(int32_t value) {
    if (value < 0) {
      put('-');
      return decimal(static_cast<uint32_t>(-(value + 1)) + 1u);
    }
    return decimal(static_cast<uint32_t>(value));
  }

  std::string_view view() const { return {data_, size_}; }
  size_t size() const { return size_; }
  bool overflowed() const { return overflowed_; }
  void clear() {
    size_ = 0;
    overflowed_ = false;
  }

 private:
  void put(char c) {
    if (size_ < N)
      data_[size_++] = c;
    else
      overflowed_ = true;
  }

  char data_[N];
  size_t size_ = 0;
  bool overflowed_ = false;
};

}  // namespace host
