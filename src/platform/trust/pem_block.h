// The body of a PEM block ("-----BEGIN <label>-----", base64 lines, "-----END
// <label>-----"), as OpenSSL writes key files: lines may end in CRLF and carry trailing
// blanks; text before, after and between blocks is passed over.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zentrel::platform {

// The decoded bytes of the first block with that label; none when there is no such
// block or it is not well formed (no END line, headers, characters outside base64,
// padding anywhere but at the end).
std::optional<std::vector<uint8_t>> PemBlock(std::string_view text, std::string_view label);

// Standard base64 (RFC 4648) with '=' padding; blanks and line ends are skipped.
std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text);

}  // namespace zentrel::platform
