// The platform flavour: the NT family unless the running updater's machine asks for
// the 9x family.
#include "platform/win32api/platform_version.h"

#include <gtest/gtest.h>

#include "platform/machine/run_machine.h"

#include "records/run_state.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

TEST(PlatformVersionTest, FollowsTheMachinesPlatformKey) {
  ResetRunState();
  testing::ScopedSystemRoot root;
  testing::TempFolder machine("zentrel-machine");
  testing::ScopedEnvironment environment("ZENTREL_MACHINE", machine.path());
  struct Case {
    const char* ini;  // null: no machine.ini
    uint32_t platformId;
  };
  const Case cases[] = {
      {nullptr, VER_PLATFORM_WIN32_NT},
      {"", VER_PLATFORM_WIN32_NT},
      {"[MACHINE]\nPLATFORM=NT\n", VER_PLATFORM_WIN32_NT},
      {"[MACHINE]\nPLATFORM=9x\n", VER_PLATFORM_WIN32_WINDOWS},
      {"[machine]\nplatform = 9X\n", VER_PLATFORM_WIN32_WINDOWS},
      {"[MACHINE]\nPLATFORM=Win32s\n", VER_PLATFORM_WIN32_NT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "(none)");
    ForgetRunMachineForTesting();
    std::remove((machine / "machine.ini").c_str());
    if (c.ini) {
      ASSERT_TRUE(testing::WriteTextFile(machine / "machine.ini", c.ini));
    }
    EXPECT_EQ(GetVersionPlatformId(), c.platformId);
  }
}

TEST(PlatformVersionTest, TestOverrideWinsUntilCleared) {
  ResetRunState();
  testing::TempFolder machine("zentrel-machine");
  testing::ScopedEnvironment environment("ZENTREL_MACHINE", machine.path());
  SetPlatformIdForTesting(VER_PLATFORM_WIN32_WINDOWS);
  EXPECT_EQ(GetVersionPlatformId(), VER_PLATFORM_WIN32_WINDOWS);
  SetPlatformIdForTesting(std::nullopt);
  EXPECT_EQ(GetVersionPlatformId(), VER_PLATFORM_WIN32_NT);
}

}  // namespace
}  // namespace zentrel::platform
