// Small fixed-capacity text for the freestanding request core: a line that is cut at
// its capacity rather than grown, names compared without regard to ASCII case, and
// machine.ini's numbers (decimal or 0x-hexadecimal, at most 32 bits).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zentrel::kernel {

class FixedLine {
 public:
  static constexpr uint32_t kCapacity = 1024;

  FixedLine& Add(const char* text);
  FixedLine& Add(const char* text, uint32_t length);
  FixedLine& Hex(uint32_t value);          // "0x1a"
  FixedLine& Decimal(uint64_t value);
  const char* Text() const { return text_; }
  uint32_t Length() const { return used_; }
  void Clear() {
    used_ = 0;
    text_[0] = 0;
  }

 private:
  char text_[kCapacity + 1] = {};
  uint32_t used_ = 0;
};

uint32_t TextLength(const char* text);
char FoldCase(char c);
// [a, a + aLength) and the NUL-terminated b, without regard to ASCII case.
bool SameName(const char* a, uint32_t aLength, const char* b);
// Copies at most capacity - 1 bytes and a NUL.
void CopyText(char* target, uint32_t capacity, const char* text, uint32_t length);

// The whole text as a number: blanks around it allowed, nothing else.
bool ParseNumber(const char* text, uint32_t length, uint32_t* value);

}  // namespace zentrel::kernel
