#include "halyard/posix/shell/terminal_keys.h"

#include <iconv.h>

#include <cstring>
#include <string_view>

#include "halyard/posix/shell/cp437.h"

namespace halyard::shell {
namespace {

constexpr char kEsc = '\x1b';
constexpr uint8_t kCtrlAt = 3;  // extended code of Ctrl-@, which sends NUL
constexpr uint8_t kBackTab = 15;
constexpr uint8_t kBackspace = 8;

// xterm's modifier parameter.
enum Modifier : uint8_t { kPlain = 1, kShift = 2, kAlt = 3, kCtrl = 5 };

// A key of the CSI family: F keys, the cursor and editing keys.
struct CsiKey {
  uint8_t number;  // the first parameter; 1 for keys named by their final byte
  char final;
  bool ss3_always;  // F1 to F4: SS3 unmodified in both cursor-key modes
  bool cursor;      // SS3 unmodified in application mode
  // Extended key codes: plain, Shift, Ctrl, Alt; 0 where the BIOS has none.
  // A shifted cursor key reads as the key itself, as the BIOS reports it.
  std::array<uint8_t, 4> codes;
};

constexpr CsiKey kCsiKeys[] = {
    {1, 'P', true, false, {59, 84, 94, 104}},    {1, 'Q', true, false, {60, 85, 95, 105}},
    {1, 'R', true, false, {61, 86, 96, 106}},    {1, 'S', true, false, {62, 87, 97, 107}},
    {15, '~', false, false, {63, 88, 98, 108}},  {17, '~', false, false, {64, 89, 99, 109}},
    {18, '~', false, false, {65, 90, 100, 110}}, {19, '~', false, false, {66, 91, 101, 111}},
    {20, '~', false, false, {67, 92, 102, 112}}, {21, '~', false, false, {68, 93, 103, 113}},
    {1, 'H', false, true, {71, 0, 119, 0}},      {1, 'A', false, true, {72, 0, 0, 0}},
    {5, '~', false, false, {73, 0, 132, 0}},     {1, 'D', false, true, {75, 0, 115, 0}},
    {1, 'C', false, true, {77, 0, 116, 0}},      {1, 'F', false, true, {79, 0, 117, 0}},
    {1, 'B', false, true, {80, 0, 0, 0}},        {6, '~', false, false, {81, 0, 118, 0}},
    {2, '~', false, false, {82, 0, 0, 0}},       {3, '~', false, false, {83, 0, 0, 0}},
};
constexpr std::array<Modifier, 4> kModifiers = {kPlain, kShift, kCtrl, kAlt};

// Alt with a letter or digit key: the extended code and the character
// after the Esc prefix.
struct AltKey {
  uint8_t code;
  char c;
};
constexpr std::string_view kAltRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr uint8_t kAltRowFirst[] = {16, 30, 44};
constexpr std::string_view kAltDigits = "1234567890-=";
constexpr uint8_t kAltDigitFirst = 120;

std::string csi_form(const CsiKey& k, Modifier m, CursorKeys mode) {
  std::string s(1, kEsc);
  if (m == kPlain) {
    if (k.final == '~') return s + "[" + std::to_string(k.number) + "~";
    const bool ss3 = k.ss3_always || (k.cursor && mode == CursorKeys::kApplication);
    return s + (ss3 ? "O" : "[") + k.final;
  }
  return s + "[" + std::to_string(k.number) + ";" + std::to_string(m) + k.final;
}

template <class F>
void for_each_alt_key(F f) {
  for (size_t row = 0; row < std::size(kAltRows); ++row)
    for (size_t i = 0; i < kAltRows[row].size(); ++i)
      f(AltKey{static_cast<uint8_t>(kAltRowFirst[row] + i), kAltRows[row][i]});
  for (size_t i = 0; i < kAltDigits.size(); ++i)
    f(AltKey{static_cast<uint8_t>(kAltDigitFirst + i), kAltDigits[i]});
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_utf8(const std::string& codeset) {
  std::string lower;
  for (char c : codeset)
    if (c != '-' && c != '_') lower += static_cast<char>(c | 0x20);
  return lower == "utf8";
}

// The characters 80h to FFh in an encoding other than UTF-8, through iconv;
// empty where it has none.
void convert_high_chars(const std::string& codeset, std::array<std::string, 256>& chars) {
  iconv_t cd = iconv_open(codeset.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  for (int b = 0x80; b < 0x100; ++b) {
    std::string utf8;
    append_utf8(utf8, kCp437Unicode[static_cast<size_t>(b)]);
    char out[16];
    char* in_p = utf8.data();
    size_t in_left = utf8.size();
    char* out_p = out;
    size_t out_left = sizeof out;
    (void)iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) != static_cast<size_t>(-1) && in_left == 0)
      chars[static_cast<size_t>(b)].assign(out, static_cast<size_t>(out_p - out));
  }
  (void)iconv_close(cd);
}

}  // namespace

KeyTable::KeyTable(const std::string& codeset, uint8_t erase) : erase_(erase) {
  for (int b = 0; b < 0x80; ++b)
    chars_[static_cast<size_t>(b)] = std::string(1, static_cast<char>(b));
  chars_[kBackspace] = std::string(1, static_cast<char>(erase));
  utf8_ = is_utf8(codeset);
  if (utf8_) {
    for (int b = 0x80; b < 0x100; ++b)
      append_utf8(chars_[static_cast<size_t>(b)], kCp437Unicode[static_cast<size_t>(b)]);
  } else {
    convert_high_chars(codeset, chars_);
  }
  // NUL reads as Ctrl-@; the word 0 is Ctrl-Break, never a key from here.
  sequences_.push_back({std::string(1, '\0'), kCtrlAt << 8});
  for (int b = 1; b < 0x100; ++b)
    if (!chars_[static_cast<size_t>(b)].empty())
      sequences_.push_back({chars_[static_cast<size_t>(b)], static_cast<uint16_t>(b)});
  // With an erase character other than ^H, ^H is still Backspace.
  if (erase_ != kBackspace) sequences_.push_back({std::string(1, '\b'), kBackspace});
  add_named_keys();
}

void KeyTable::add_named_keys() {
  for (const CsiKey& k : kCsiKeys) {
    for (size_t m = 0; m < kModifiers.size(); ++m) {
      uint8_t code = k.codes[m];
      if (kModifiers[m] == kShift && k.codes[1] == 0) code = k.codes[0];
      if (code == 0) continue;
      const uint16_t key = static_cast<uint16_t>(code << 8);
      sequences_.push_back({csi_form(k, kModifiers[m], CursorKeys::kNormal), key});
      if (kModifiers[m] == kPlain && k.cursor)
        sequences_.push_back({csi_form(k, kPlain, CursorKeys::kApplication), key});
    }
  }
  sequences_.push_back({"\x1b[Z", kBackTab << 8});
  for_each_alt_key([&](AltKey a) {
    const uint16_t key = static_cast<uint16_t>(a.code << 8);
    sequences_.push_back({std::string{kEsc, a.c}, key});
    if (a.c >= 'a' && a.c <= 'z')
      sequences_.push_back({std::string{kEsc, static_cast<char>(a.c - 32)}, key});
  });
}

std::string KeyTable::glyph(uint8_t c) const {
  if (c >= 0x20 && c != 0x7F) return chars_[c].empty() ? "?" : chars_[c];
  std::string out;
  if (!utf8_) return "?";
  append_utf8(out, kCp437Unicode[c]);
  return out;
}

std::string KeyTable::bytes_for(uint16_t key, CursorKeys mode) const {
  if (key < 0x100) return chars_[key];
  if ((key & 0xFF) != 0) return {};
  const uint8_t code = static_cast<uint8_t>(key >> 8);
  if (code == kCtrlAt) return std::string(1, '\0');
  if (code == kBackTab) return "\x1b[Z";
  for (const CsiKey& k : kCsiKeys)
    for (size_t m = 0; m < kModifiers.size(); ++m)
      if (k.codes[m] == code) return csi_form(k, kModifiers[m], mode);
  std::string alt;
  for_each_alt_key([&](AltKey a) {
    if (a.code == code) alt = std::string{kEsc, a.c};
  });
  return alt;
}

}  // namespace halyard::shell
