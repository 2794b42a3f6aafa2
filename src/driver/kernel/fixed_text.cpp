#include "driver/kernel/fixed_text.h"

namespace zentrel::kernel {

FixedLine& FixedLine::Add(const char* text) { return Add(text, TextLength(text)); }

FixedLine& FixedLine::Add(const char* text, uint32_t length) {
  for (uint32_t i = 0; i < length && used_ < kCapacity; ++i) text_[used_++] = text[i];
  text_[used_] = 0;
  return *this;
}

FixedLine& FixedLine::Hex(uint32_t value) {
  char digits[8];
  uint32_t count = 0;
  do {
    const uint32_t digit = value & 0xF;
    digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    value >>= 4;
  } while (value != 0);
  Add("0x", 2);
  while (count > 0) Add(&digits[--count], 1);
  return *this;
}

FixedLine& FixedLine::Decimal(uint64_t value) {
  char digits[20];
  uint32_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) Add(&digits[--count], 1);
  return *this;
}

uint32_t TextLength(const char* text) {
  uint32_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(const char* a, uint32_t aLength, const char* b) {
  for (uint32_t i = 0; i < aLength; ++i) {
    if (b[i] == 0 || FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return b[aLength] == 0;
}

void CopyText(char* target, uint32_t capacity, const char* text, uint32_t length) {
  if (capacity == 0) return;
  const uint32_t count = length < capacity - 1 ? length : capacity - 1;
  for (uint32_t i = 0; i < count; ++i) target[i] = text[i];
  target[count] = 0;
}

bool ParseNumber(const char* text, uint32_t length, uint32_t* value) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (length > 0 && blank(text[0])) {
    ++text;
    --length;
  }
  while (length > 0 && blank(text[length - 1])) --length;
  uint32_t base = 10;
  if (length > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
    length -= 2;
  }
  if (length == 0) return false;
  uint64_t number = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    number = number * base + digit;
    if (number > 0xFFFFFFFFu) return false;
  }
  *value = static_cast<uint32_t>(number);
  return true;
}

}  // namespace zentrel::kernel
