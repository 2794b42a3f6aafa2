// The encodings Windows text files come in: 8-bit text as it is, or UTF-16 with its
// byte-order mark (Notepad's "Unicode", regedit's exports). A reader works on 8-bit
// text (UTF-8 for what UTF-16 holds); a writer puts its text back in the encoding the
// file had, so that a file saved as UTF-16 stays UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace zentrel::platform {

enum class TextEncoding { Bytes, Utf16Le, Utf16Be };

struct DecodedText {
  TextEncoding encoding = TextEncoding::Bytes;
  std::string text;      // the bytes as they are, or UTF-8 (without the mark) for UTF-16
  std::string trailing;  // an odd last byte of UTF-16, kept so that it is written back
};

// UTF-16 is recognised by its byte-order mark only. Every unit gives back what it held:
// a lone surrogate is kept as its own three-byte form (as WTF-8 does), so that
// EncodeText(DecodeText(b)) == b for any bytes b.
DecodedText DecodeText(std::string_view bytes);

// The file bytes of text in the encoding (with the byte-order mark for UTF-16).
// Bytes that are no UTF-8 become U+FFFD in UTF-16.
std::string EncodeText(const DecodedText& decoded);

}  // namespace zentrel::platform
