// The names Windows matches without regard to case (profile sections and keys, registry
// keys and values, services, devices) fold the ASCII letters only, whatever the locale:
// one rule for every store of this layer and the files the tools write for it.
#pragma once

#include <string>
#include <string_view>

namespace zentrel::platform {

constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The name as it is matched: a key for a map that must find it in any case.
inline std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = LowerAscii(c);
  return folded;
}

}  // namespace zentrel::platform
