/*
 * Turns UTF-16 file bytes into UTF-8 text and back, and hands bytes without a mark through
 * unchanged. DecodeText reads units, joins surrogate pairs and writes each code point as UTF-8.
 * EncodeText walks that text one code point at a time and writes units in the byte order that
 * DecodedText recorded. The round trip rests on both directions treating a lone surrogate as an
 * ordinary three-byte code.
 */
#include "platform/text/text_encoding.h"

#include <cstdint>

namespace zentrel::platform {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Needs at + 1 inside bytes. The casts to uint8_t keep a signed char of 0x80 or more from
// spreading its sign over the other half.
uint16_t UnitAt(std::string_view bytes, size_t at, bool bigEndian) {
  const auto first = static_cast<uint8_t>(bytes[at]);
  const auto second = static_cast<uint8_t>(bytes[at + 1]);
  return bigEndian ? static_cast<uint16_t>(first << 8 | second) : static_cast<uint16_t>(second << 8 | first);
}

void AppendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | code >> 6));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | code >> 12));
    out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | code >> 18));
    out->push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

void AppendUnit(uint16_t unit, bool bigEndian, std::string* out) {
  const char high = static_cast<char>(unit >> 8);
  const char low = static_cast<char>(unit & 0xFF);
  out->push_back(bigEndian ? high : low);
  out->push_back(bigEndian ? low : high);
}

void AppendUtf16(uint32_t code, bool bigEndian, std::string* out) {
  // Lone surrogates are below 0x10000 too, so they go out as the single unit they came from.
  if (code < 0x10000) {
    AppendUnit(static_cast<uint16_t>(code), bigEndian, out);
    return;
  }
  // What is left fits in 20 bits, ten for each surrogate: U+10437 leaves 0x437, which gives 0xD801
  // and 0xDC37.
  code -= 0x10000;
  AppendUnit(static_cast<uint16_t>(0xD800 | code >> 10), bigEndian, out);
  AppendUnit(static_cast<uint16_t>(0xDC00 | (code & 0x3FF)), bigEndian, out);
}

// The code point of the UTF-8 sequence at text[*at], moving *at past it; a byte that
// begins no valid sequence gives U+FFFD and moves one byte. Surrogates in their
// three-byte form are taken, so that a lone one read from UTF-16 goes back as it came.
uint32_t NextCodePoint(std::string_view text, size_t* at) {
  // The caller must keep *at below text.size(); the length test further down relies on it as well,
  // as its subtraction would wrap otherwise.
  const auto lead = static_cast<uint8_t>(text[*at]);
  size_t length = 0;
  uint32_t code = 0;
  // The smallest code that needs this length. It turns away overlong forms: C1 BF would decode to
  // 0x7F, below 0x80.
  uint32_t least = 0;
  if (lead < 0x80) {
    ++*at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    ++*at;
    return kReplacement;
  }
  if (text.size() - *at < length) {
    ++*at;
    return kReplacement;
  }
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[*at + i]);
    if ((next & 0xC0) != 0x80) {
      // Only the lead byte is given up, so the bytes after it are read afresh: E2 82 41 gives
      // U+FFFD twice and then "A".
      ++*at;
      return kReplacement;
    }
    code = code << 6 | (next & 0x3F);
  }
  if (code < least || code > 0x10FFFF) {
    ++*at;
    return kReplacement;
  }
  *at += length;
  return code;
}

}  // namespace

DecodedText DecodeText(std::string_view bytes) {
  DecodedText decoded;
  const bool little = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
  const bool big = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
  if (!little && !big) {
    decoded.text.assign(bytes);
    return decoded;
  }
  decoded.encoding = little ? TextEncoding::Utf16Le : TextEncoding::Utf16Be;
  decoded.text.reserve(bytes.size());
  size_t at = 2;
  for (; at + 1 < bytes.size(); at += 2) {
    const uint16_t unit = UnitAt(bytes, at, big);
    // A high surrogate is paired only if a whole second unit follows; at the end of the bytes it
    // falls through as a lone one.
    if (unit >= 0xD800 && unit < 0xDC00 && at + 3 < bytes.size()) {
      const uint16_t next = UnitAt(bytes, at + 2, big);
      if (next >= 0xDC00 && next < 0xE000) {
        // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of 2 below
        // passes over the second unit.
        AppendUtf8(0x10000 + ((unit - 0xD800u) << 10) + (next - 0xDC00u), &decoded.text);
        at += 2;
        continue;
      }
    }
    AppendUtf8(unit, &decoded.text);  // a lone surrogate keeps its own form
  }
  if (at < bytes.size()) decoded.trailing.assign(bytes.substr(at));
  return decoded;
}

std::string EncodeText(const DecodedText& decoded) {
  if (decoded.encoding == TextEncoding::Bytes) return decoded.text;
  const bool big = decoded.encoding == TextEncoding::Utf16Be;
  std::string out;
  // An upper bound: one byte of text gives at most one unit of two bytes, and a four-byte sequence
  // gives two units.
  out.reserve(2 + decoded.text.size() * 2 + decoded.trailing.size());
  AppendUnit(0xFEFF, big, &out);
  const std::string_view text = decoded.text;
  for (size_t at = 0; at < text.size();) AppendUtf16(NextCodePoint(text, &at), big, &out);
  out.append(decoded.trailing);
  return out;
}

}  // namespace zentrel::platform
