// Inputs a fuzzer found a fault with, kept as cases: each must now give its defined
// result.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "records/run_state.h"
#include "platform/win32api/registry_store.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

const RegistryValue* ValueNamed(const RegistryDocument& document, std::string_view name) {
  for (const RegistryKey& key : document.keys) {
    for (const RegistryValue& value : key.values) {
      if (value.name == name) return &value;
    }
  }
  return nullptr;
}

// A hex value cut after its continuation mark (or with marks the export cannot carry)
// used to read differently once written back, so every rewrite of the store changed a
// value nobody had touched.
TEST(RegistryFuzzRegression, HexValuesReadTheSameOnceWrittenBack) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* value;        // null: the raw finding, only the rewrite is checked
    const char* expectedText;
  };
  const std::string key = "[HKEY_CURRENT_USER\\Software\\Corvane\\zentrel]\r\n";
  const std::vector<Case> cases = {
      {"file ends after a mark", key + "\"Blob\"=hex:01,02,\\\r\n", "Blob", "hex:01,02,"},
      {"file ends at a mark", key + "\"Blob\"=hex:01,02,\\", "Blob", "hex:01,02,"},
      {"blanks around the equals sign", key + "\"Bin\"  =  hex:01,\\\r\n  02\r\n", "Bin", "hex:01,02"},
      {"marks one after another", key + "\"Bin\"=hex:01\\\\\\\\", "Bin", "hex:01"},
      {"blank before the last mark", key + "\"Bin\"=hex:01, \\\r\n", "Bin", "hex:01,"},
      {"line end before the last mark", key + "\"Bin\"=hex:01,\\\r\\\r\n", "Bin", "hex:01,"},
      {"continued over lines", key + "\"Bin\"=hex:01,\\\r\n  02,\\\r\n  03\r\n\"Boot\"=dword:1\r\n", "Bin",
       "hex:01,02,03"},
      {"finding 1",
       "Windows Registry Edi.00\r\n\r\n[HKWindows Registry Editor Vers,02,\\\r\n  \n\r\n[HKEY_CURRENT_USER\\Softw\x87"
       "re\\Corvane\\zentrel]\r\n\"EY_CUBoot\"=dword:ext\"\r\n\"Blob\"=hex:01,02,\\\r\n",
       nullptr, nullptr},
      {"finding 2",
       "Wirsion 0\r\n\r\n[HKEY_CURRENT_USER\\Softwere\\rel]\r\nWin2ows Ve 4.00\r\n\r\n[HKEY_CURRENT_USER\\Sof\\z]\r\n"
       "\"Boot\"=hex=dword:00\"Bo\\\\\\\\\\\\\\\\",
       nullptr, nullptr},
      {"finding 3",
       std::string("ion 5\r\n[HKEY_CURRENT_USER\\Software\\Conrel];\n\"B\r\n\"?l\"=hex:0\"=hex02\x9e\x9e\"?loj\"=hex:0\"="
                   "hex02\x9e\x9e\x9e\x9e\x14{\xde\xe7\xfd\x7f\x00\x00"
                   "el]\r,ENT_USER\\Software\\Conrel];\n\"B\r\n\"?l\"=hex:0\"=hex02\x9e\x9e\"?loj\"=hex:0\"=hex02"
                   "\x9e\x9e\x9e\x9e\x14{\xde\xe7\xfd\x7f\x00\x00"
                   "el]\r,\\\r\\\r\n"sv),
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RegistryDocument document = ParseRegistry(c.bytes);
    const std::string written = FormatRegistry(document);
    EXPECT_EQ(FormatRegistry(ParseRegistry(written)), written);
    if (c.value == nullptr) continue;
    const RegistryValue* value = ValueNamed(document, c.value);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->kind, RegistryValue::Kind::Other);
    EXPECT_EQ(value->text, c.expectedText);
  }
}

// The same through the store: rewriting it for another value keeps the hex value.
TEST(RegistryFuzzRegression, RewritingTheStoreKeepsACutHexValue) {
  ResetRunState();
  testing::ScopedSystemRoot root;
  ASSERT_TRUE(testing::WriteTextFile(root / "registry.reg",
                                     "[HKEY_CURRENT_USER\\Software\\Corvane\\zentrel]\r\n\"Bin\"=hex:01,02,\\"));
  ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, "Software\\Corvane\\zentrel", "Boot", 1));
  const std::string once = testing::ReadTextFile(root / "registry.reg");
  ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, "Software\\Corvane\\zentrel", "Boot", 2));
  const std::string twice = testing::ReadTextFile(root / "registry.reg");
  EXPECT_NE(once.find("\"Bin\"=hex:01,02,\r\n"), std::string::npos) << once;
  EXPECT_NE(twice.find("\"Bin\"=hex:01,02,\r\n"), std::string::npos) << twice;
}

}  // namespace
}  // namespace zentrel::platform
