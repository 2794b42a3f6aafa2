// The registry store's reader over any file bytes: what it writes back reads as the
// same document, so rewriting the store never changes a value it did not touch.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/win32api/registry_store.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrel::platform;
  const RegistryDocument document = ParseRegistry(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const RegistryKey& key : document.keys) {
    const std::string_view path = key.path;
    FUZZ_CHECK(path.starts_with("HKEY_CURRENT_USER") || path.starts_with("HKEY_LOCAL_MACHINE"));
  }
  const std::string written = FormatRegistry(document);
  FUZZ_CHECK(FormatRegistry(ParseRegistry(written)) == written);
  return 0;
}
