#include "platform/win32api/registry_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "support/forked_children.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using zentrel::testing::ReadTextFile;
using zentrel::testing::ScopedSystemRoot;
using zentrel::testing::WriteTextFile;

constexpr char kAppKey[] = "Software\\Corvane\\zentrel";

class RegistryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
  std::string StoreText() const { return ReadTextFile(root_ / "registry.reg"); }
  ScopedSystemRoot root_;
};

TEST_F(RegistryStoreTest, WritesAWindowsRegistryExport) {
  ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, kAppKey, "Boot", 3));
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                           "Zentrel32", "/opt/zentrel/zentrel"));
  EXPECT_EQ(RegistryStorePath(), root_ / "registry.reg");
  EXPECT_EQ(StoreText(),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Corvane\\zentrel]\r\n"
            "\"Boot\"=dword:00000003\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
            "\"Zentrel32\"=\"/opt/zentrel/zentrel\"\r\n"
            "\r\n");
  // Changing a value rewrites its line and nothing else.
  ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, "software\\corvane\\ZENTREL", "BOOT", 0xABCDEF12));
  const std::string text = StoreText();
  EXPECT_NE(text.find("\"Boot\"=dword:abcdef12\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("00000003"), std::string::npos);
  EXPECT_EQ(ParseRegistry(text).keys.size(), 2u);
}

TEST_F(RegistryStoreTest, ValuesReadBackByTypeAndName) {
  const std::string awkward = "C:\\Tools\\\"quoted\" name\\";
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kAppKey, "Path", awkward));
  EXPECT_NE(StoreText().find("\"Path\"=\"C:\\\\Tools\\\\\\\"quoted\\\" name\\\\\""), std::string::npos)
      << StoreText();
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kAppKey, "", "default value"));
  ASSERT_TRUE(RegSetDword(HKEY_LOCAL_MACHINE, kAppKey, "Boot", 7));

  std::string text;
  uint32_t number = 0;
  EXPECT_TRUE(RegGetString(HKEY_CURRENT_USER, kAppKey, "path", &text));
  EXPECT_EQ(text, awkward);
  EXPECT_TRUE(RegGetString(HKEY_CURRENT_USER, "\\Software\\Corvane\\zentrel\\", "", &text));
  EXPECT_EQ(text, "default value");
  EXPECT_TRUE(RegGetDword(HKEY_LOCAL_MACHINE, kAppKey, "Boot", &number));
  EXPECT_EQ(number, 7u);
  number = 99;
  EXPECT_FALSE(RegGetDword(HKEY_CURRENT_USER, kAppKey, "Boot", &number)) << "roots are apart";
  EXPECT_FALSE(RegGetDword(HKEY_CURRENT_USER, kAppKey, "Path", &number)) << "wrong type";
  EXPECT_FALSE(RegGetString(HKEY_LOCAL_MACHINE, kAppKey, "Boot", &text)) << "wrong type";
  EXPECT_FALSE(RegGetDword(HKEY_CURRENT_USER, "Software\\Nobody", "Boot", &number));
  EXPECT_EQ(number, 99u);

  EXPECT_FALSE(RegSetString(HKEY_CURRENT_USER, kAppKey, "Bad", "line\r\nbreak"));
  EXPECT_FALSE(RegSetString(HKEY_CURRENT_USER, kAppKey, "Bad\n", "x"));
  EXPECT_FALSE(RegSetDword(HKEY_CURRENT_USER, "Software\\\\Empty", "x", 1));
  EXPECT_FALSE(RegGetString(HKEY_CURRENT_USER, kAppKey, "Bad", &text));
}

TEST_F(RegistryStoreTest, KeysAndDeletion) {
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kAppKey));
  EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, ""));
  ASSERT_TRUE(RegCreateKey(HKEY_CURRENT_USER, kAppKey));
  EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, kAppKey));
  EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, "SOFTWARE\\corvane"));  // keys above it
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, "Software\\Corv"));
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kAppKey));

  ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, kAppKey, "Boot", 1));
  ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, kAppKey, "Other", 2));
  EXPECT_TRUE(RegDeleteValue(HKEY_CURRENT_USER, kAppKey, "boot"));
  EXPECT_FALSE(RegDeleteValue(HKEY_CURRENT_USER, kAppKey, "Boot"));
  uint32_t number = 0;
  EXPECT_FALSE(RegGetDword(HKEY_CURRENT_USER, kAppKey, "Boot", &number));
  EXPECT_TRUE(RegGetDword(HKEY_CURRENT_USER, kAppKey, "Other", &number));
  EXPECT_EQ(number, 2u);
}

TEST_F(RegistryStoreTest, MalformedFilesGiveDefinedResults) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* value;
    std::optional<uint32_t> expected;
  };
  const std::string key = "[HKEY_CURRENT_USER\\Software\\Corvane\\zentrel]\n";
  const std::vector<Case> cases = {
      {"well formed", "Windows Registry Editor Version 5.00\r\n\r\n" + key + "\"Boot\"=dword:00000002\r\n", "Boot", 2},
      {"no header, LF", key + "\"Boot\"=dword:5\n", "Boot", 5},
      {"byte-order mark", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n" + key + "\"Boot\"=dword:1\n", "Boot", 1},
      {"root in other case", "[hkey_current_user\\Software\\Corvane\\zentrel]\n\"Boot\"=dword:4\n", "Boot", 4},
      {"value before any key", "\"Boot\"=dword:00000002\n", "Boot", std::nullopt},
      {"unknown root", "[HKEY_USERS\\Software\\Corvane\\zentrel]\n\"Boot\"=dword:2\n", "Boot", std::nullopt},
      {"deleted key", "[-HKEY_CURRENT_USER\\Software\\Corvane\\zentrel]\n\"Boot\"=dword:2\n", "Boot", std::nullopt},
      {"nine hex digits", key + "\"Boot\"=dword:000000002\n", "Boot", std::nullopt},
      {"not hex", key + "\"Boot\"=dword:0000000g\n", "Boot", std::nullopt},
      {"trailing text", key + "\"Boot\"=dword:00000002 x\n", "Boot", std::nullopt},
      {"later value wins", key + "\"Boot\"=dword:1\n\"BOOT\"=dword:2\n", "Boot", 2},
      {"deleted value", key + "\"Boot\"=dword:1\n\"Boot\"=-\n", "Boot", std::nullopt},
      {"unterminated name", key + "\"Boot=dword:1\n", "Boot", std::nullopt},
      {"key line never closed", "[HKEY_CURRENT_USER\\Software\\Corvane\\zentrel\n\"Boot\"=dword:1\n", "Boot", std::nullopt},
      {"hex value over lines", key + "\"Bin\"=hex:01,02,\\\n  03\n\"Boot\"=dword:3\n", "Boot", 3},
      {"binary noise", key + std::string("\0\xff\"\\\n=\n\"Boot\"=dword:9", 21), "Boot", 9},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteTextFile(root_ / "registry.reg", c.bytes));
    uint32_t number = 0;
    const bool found = RegGetDword(HKEY_CURRENT_USER, kAppKey, c.value, &number);
    EXPECT_EQ(found ? std::optional<uint32_t>(number) : std::nullopt, c.expected) << c.name;
    // A write over any of them leaves a well-formed export that still holds it.
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kAppKey, "Written", "yes")) << c.name;
    const RegistryDocument reread = ParseRegistry(StoreText());
    EXPECT_EQ(FormatRegistry(reread), StoreText()) << c.name;
    std::string text;
    EXPECT_TRUE(RegGetString(HKEY_CURRENT_USER, kAppKey, "Written", &text)) << c.name;
  }
}

std::string Utf16Le(std::string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char c : text) bytes.append({c, '\0'});
  return bytes;
}

// regedit exports in UTF-16LE with a byte-order mark: the store reads it, and every
// write keeps it UTF-16LE, so that /GO counts down instead of ending the run.
TEST_F(RegistryStoreTest, AUtf16ExportIsReadAndWrittenBackInUtf16) {
  const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
  const std::string key = "[HKEY_CURRENT_USER\\Software\\Corvane\\zentrel]\r\n";
  ASSERT_TRUE(WriteTextFile(root_ / "registry.reg",
                            Utf16Le(header + key + "\"Boot\"=dword:00000003\r\n\"Name\"=\"Bios Update\"\r\n\r\n")));
  uint32_t before = 0;
  ASSERT_TRUE(RegTakeFromDwordCounter(HKEY_CURRENT_USER, kAppKey, "Boot", &before));
  EXPECT_EQ(before, 3u);
  std::string name;
  EXPECT_TRUE(RegGetString(HKEY_CURRENT_USER, kAppKey, "name", &name));
  EXPECT_EQ(name, "Bios Update");
  EXPECT_EQ(StoreText(),
            Utf16Le(header + key + "\"Boot\"=dword:00000002\r\n\"Name\"=\"Bios Update\"\r\n\r\n"));
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kAppKey, "Other", "x"));
  EXPECT_EQ(StoreText().substr(0, 4), std::string("\xFF\xFEW\0", 4));
  uint32_t left = 0;
  EXPECT_TRUE(RegGetDword(HKEY_CURRENT_USER, kAppKey, "Boot", &left));
  EXPECT_EQ(left, 2u);
}

// Deletions and values set again keep the order a reader of the file expects.
TEST_F(RegistryStoreTest, DeletedAndRepeatedValuesInOrder) {
  const RegistryDocument document = ParseRegistry(
      "[HKEY_CURRENT_USER\\A]\n\"One\"=dword:1\n\"Two\"=dword:2\n\"Three\"=dword:3\n"
      "\"one\"=-\n\"TWO\"=dword:22\n\"ONE\"=dword:11\n\"four\"=-\n"
      "[HKEY_CURRENT_USER\\B]\n\"One\"=dword:5\n[hkey_current_user\\a]\n\"Three\"=-\n");
  ASSERT_EQ(document.keys.size(), 2u);
  std::vector<std::pair<std::string, uint32_t>> values;
  for (const RegistryValue& value : document.keys[0].values) values.emplace_back(value.name, value.dword);
  EXPECT_EQ(values, (std::vector<std::pair<std::string, uint32_t>>{{"Two", 0x22}, {"ONE", 0x11}}));
  ASSERT_EQ(document.keys[1].values.size(), 1u);
  EXPECT_EQ(document.keys[1].values[0].dword, 5u);
}

TEST_F(RegistryStoreTest, OtherValueKindsSurviveARewrite) {
  ASSERT_TRUE(WriteTextFile(root_ / "registry.reg",
                            "Windows Registry Editor Version 5.00\r\n\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Corvane\\zentrel]\r\n"
                            "\"Bin\"=hex:01,02,\\\r\n  03\r\n"
                            "\"Expand\"=hex(2):25,00\r\n"));
  ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, kAppKey, "Boot", 1));
  const std::string text = StoreText();
  EXPECT_NE(text.find("\"Bin\"=hex:01,02,03\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Expand\"=hex(2):25,00\r\n"), std::string::npos) << text;
}

TEST_F(RegistryStoreTest, AStoreThatCannotBeReadIsNotReplaced) {
  ASSERT_TRUE(std::filesystem::create_directory(root_ / "registry.reg"));
  uint32_t number = 0;
  EXPECT_FALSE(RegSetDword(HKEY_CURRENT_USER, kAppKey, "Boot", 1));
  EXPECT_FALSE(RegGetDword(HKEY_CURRENT_USER, kAppKey, "Boot", &number));
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kAppKey));
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "registry.reg"));
}

// Processes writing at once never lose each other's values nor tear the file.
TEST_F(RegistryStoreTest, ACounterIsTakenFromOnceAndNeverBelowZero) {
  uint32_t before = 99;
  EXPECT_TRUE(RegTakeFromDwordCounter(HKEY_CURRENT_USER, kAppKey, "Boot", &before));
  EXPECT_EQ(before, 0u) << "an absent counter counts as used up";
  uint32_t number = 0;
  EXPECT_FALSE(RegGetDword(HKEY_CURRENT_USER, kAppKey, "Boot", &number)) << "nothing is written for it";

  ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, kAppKey, "Boot", 2));
  for (uint32_t expected : {2u, 1u, 0u, 0u}) {
    EXPECT_TRUE(RegTakeFromDwordCounter(HKEY_CURRENT_USER, kAppKey, "boot", &before));
    EXPECT_EQ(before, expected);
  }
  EXPECT_TRUE(RegGetDword(HKEY_CURRENT_USER, kAppKey, "Boot", &number));
  EXPECT_EQ(number, 0u);

  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kAppKey, "Boot", "3"));
  EXPECT_TRUE(RegTakeFromDwordCounter(HKEY_CURRENT_USER, kAppKey, "Boot", &before));
  EXPECT_EQ(before, 0u) << "a value of another kind is no counter";
}

TEST_F(RegistryStoreTest, ConcurrentTakersSpendEachCountOnce) {
  constexpr int kTakers = 8;
  constexpr uint32_t kCount = 5;
  ASSERT_TRUE(RegSetDword(HKEY_CURRENT_USER, kAppKey, "Boot", kCount));
  // Each child exits 0 when it got a count, so the number of successes is the number of
  // counts spent; AllChildrenSucceed cannot count them, so the store itself is checked.
  EXPECT_TRUE(testing::AllChildrenSucceed(kTakers, [&](int) {
    uint32_t before = 0;
    return RegTakeFromDwordCounter(HKEY_CURRENT_USER, kAppKey, "Boot", &before);
  }));
  uint32_t number = 99;
  EXPECT_TRUE(RegGetDword(HKEY_CURRENT_USER, kAppKey, "Boot", &number));
  EXPECT_EQ(number, 0u) << "eight takers of five counts leave none, never a wrapped value";
}

TEST_F(RegistryStoreTest, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 6;
  constexpr int kValuesEach = 15;
  EXPECT_TRUE(testing::AllChildrenSucceed(kWriters, [&](int writer) {
    bool ok = true;
    for (int i = 0; i < kValuesEach; ++i) {
      ok = RegSetDword(HKEY_CURRENT_USER, kAppKey, "w" + std::to_string(writer) + "_" + std::to_string(i),
                       static_cast<uint32_t>(writer * 100 + i)) && ok;
      uint32_t number = 0;
      // Any reader, at any moment, sees a whole file.
      ok = RegGetDword(HKEY_CURRENT_USER, kAppKey, "w" + std::to_string(writer) + "_0", &number) && ok;
    }
    return ok;
  }));
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kValuesEach; ++i) {
      uint32_t number = 0;
      EXPECT_TRUE(RegGetDword(HKEY_CURRENT_USER, kAppKey, "w" + std::to_string(writer) + "_" + std::to_string(i), &number));
      EXPECT_EQ(number, static_cast<uint32_t>(writer * 100 + i));
    }
  }
  const RegistryDocument document = ParseRegistry(StoreText());
  ASSERT_EQ(document.keys.size(), 1u);
  EXPECT_EQ(document.keys[0].values.size(), static_cast<size_t>(kWriters * kValuesEach));
}

}  // namespace
}  // namespace zentrel::platform
