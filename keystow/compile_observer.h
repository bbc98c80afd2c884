// What the compiler met on its way through a source text, for a reader
// that wants to tell the user about it. The loader passes none; then the
// compiler's work is exactly the same. Positions are offsets in the text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keystow {

class CompileObserver {
 public:
  // A header line at position: the key it gave (NO_CODE for none) and the
  // position just after the key token.
  virtual void header(size_t position, uint16_t key, size_t key_end) = 0;
  // The body from start, compiled up to stop, that ran to end; cut when the
  // compiled form passed the limit and something was left out.
  virtual void body(size_t start, size_t stop, size_t end, bool cut) = 0;
  // A header found when all the slots were taken: it and the rest are left.
  virtual void too_many_macros(size_t position) = 0;

  // A '{' read as an ordinary character.
  virtual void literal_brace(size_t position) = 0;
  // A count token {Dn} whose number is above what a count holds.
  virtual void count_too_large(size_t position, uint16_t number) = 0;
  // An accelerator token whose character no key has.
  virtual void accelerator_without_key(size_t position) = 0;

  // A statement's keyword token at position; its arguments follow.
  virtual void statement(size_t position, uint16_t keyword) = 0;
  // The statement reads a number at position.
  virtual void number(size_t position) = 0;
  // The statement reads a variable, '%' and its character, at position;
  // digits name a variable unless only letters do.
  virtual void variable(size_t position, bool letters_only) = 0;
  // The statement's separator or end was looked for and not found before
  // the end of the body.
  virtual void unclosed(uint8_t wanted) = 0;

 protected:
  ~CompileObserver() = default;
};

}  // namespace keystow
