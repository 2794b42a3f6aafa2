// The registry calls on the system's own registry: each value is read back with the
// system's calls, not ours, and the /GO counter of a real run is the one the registry holds.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32api/registry_store.h"
#include "support/temp_folder.h"
#include "update_world.h"

#include <windows.h>
// The system names these for its ANSI/wide pair; the calls under test are ours.
#undef RegCreateKey
#undef RegDeleteValue

namespace zentrel {
namespace {

using platform::RegistryRoot;

// A key of its own under HKEY_CURRENT_USER, removed with the test.
class WindowsRegistryTest : public ::testing::Test {
 protected:
  void TearDown() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str()); }

  std::optional<DWORD> SystemDword(const std::string& value) const {
    DWORD data = 0;
    DWORD size = sizeof data;
    if (::RegGetValueA(HKEY_CURRENT_USER, key_.c_str(), value.c_str(), RRF_RT_REG_DWORD, nullptr, &data, &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    return data;
  }
  std::optional<std::string> SystemString(const std::string& value) const {
    char data[512] = {};
    DWORD size = sizeof data;
    if (::RegGetValueA(HKEY_CURRENT_USER, key_.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    return std::string(data);
  }

  testing::ScopedSystemRoot root_;  // the counter's lock file lives there
  const std::string key_ = "Software\\Corvane\\zentrel-test-" + std::to_string(::GetCurrentProcessId());
};

TEST_F(WindowsRegistryTest, ValuesLandInTheSystemRegistry) {
  EXPECT_FALSE(platform::RegKeyExists(RegistryRoot::CurrentUser, key_));
  ASSERT_TRUE(platform::RegSetDword(RegistryRoot::CurrentUser, key_, "Boot", 0x12345678));
  EXPECT_TRUE(platform::RegKeyExists(RegistryRoot::CurrentUser, key_));
  EXPECT_EQ(SystemDword("Boot"), 0x12345678u);
  uint32_t read = 0;
  ASSERT_TRUE(platform::RegGetDword(RegistryRoot::CurrentUser, key_, "boot", &read));  // names ignore case
  EXPECT_EQ(read, 0x12345678u);

  ASSERT_TRUE(platform::RegSetString(RegistryRoot::CurrentUser, key_, "Zentrel32", "C:\\Program Files\\Zentrel32"));
  EXPECT_EQ(SystemString("Zentrel32"), "C:\\Program Files\\Zentrel32");
  std::string text;
  ASSERT_TRUE(platform::RegGetString(RegistryRoot::CurrentUser, key_, "Zentrel32", &text));
  EXPECT_EQ(text, "C:\\Program Files\\Zentrel32");
  // A string is no number and a number no string.
  EXPECT_FALSE(platform::RegGetDword(RegistryRoot::CurrentUser, key_, "Zentrel32", &read));
  EXPECT_FALSE(platform::RegGetString(RegistryRoot::CurrentUser, key_, "Boot", &text));

  EXPECT_TRUE(platform::RegDeleteValue(RegistryRoot::CurrentUser, key_, "Zentrel32"));
  EXPECT_EQ(SystemString("Zentrel32"), std::nullopt);
  EXPECT_FALSE(platform::RegDeleteValue(RegistryRoot::CurrentUser, key_, "Zentrel32"));
}

TEST_F(WindowsRegistryTest, TheCounterIsTakenOneCountAtATime) {
  struct Case {
    std::optional<uint32_t> stored;
    uint32_t before;
    std::optional<uint32_t> after;
  };
  const Case cases[] = {
      {3, 3, 2},
      {1, 1, 0},
      {0, 0, 0},                         // used up: stays used up
      {std::nullopt, 0, std::nullopt},  // absent: used up, and nothing is written
  };
  for (const Case& c : cases) {
    ::RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str());
    if (c.stored) ASSERT_TRUE(platform::RegSetDword(RegistryRoot::CurrentUser, key_, "Boot", *c.stored));
    uint32_t before = 99;
    ASSERT_TRUE(platform::RegTakeFromDwordCounter(RegistryRoot::CurrentUser, key_, "Boot", &before));
    EXPECT_EQ(before, c.before);
    EXPECT_EQ(SystemDword("Boot"), c.after);
  }
}

// A real run of the update program spends the counter that the registry holds, and
// one with the counter used up ends before it updates anything.
TEST(WindowsBootCounterRunTest, GoRunsWhileTheRegistryCounterLasts) {
  e2e::UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(std::nullopt, "bootcount.exe"));
  const std::string key = "Software\\Corvane\\bootcount";
  ::RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
  ASSERT_TRUE(platform::RegSetDword(RegistryRoot::CurrentUser, key, "Boot", 1));

  const testing::ProcessResult first = world.RunSilent({"/GO"});
  EXPECT_EQ(first.exitStatus, 0) << first.standardOutput << first.standardError;
  EXPECT_TRUE(world.Programmed()) << world.Events();
  uint32_t left = 99;
  ASSERT_TRUE(platform::RegGetDword(RegistryRoot::CurrentUser, key, "Boot", &left));
  EXPECT_EQ(left, 0u);

  const std::string eventsAfterFirst = world.Events();
  const testing::ProcessResult second = world.RunSilent({"/GO"});
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(world.Events(), eventsAfterFirst) << "a used-up counter still reached the driver";
  ::RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
}

}  // namespace
}  // namespace zentrel
