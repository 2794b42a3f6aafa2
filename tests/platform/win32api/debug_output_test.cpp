#include "platform/win32api/debug_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using zentrel::testing::ScopedEnvironment;

TEST(DebugOutput, StandardErrorOnlyWhenAsked) {
  ResetRunState();
  struct Case {
    std::optional<std::string> debug;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"1", "Init Driver\n"},
      {"yes", "Init Driver\n"},
      {"", ""},             // empty counts as not set: the line goes to the system log
      {std::nullopt, ""},
  };
  for (const Case& c : cases) {
    ScopedEnvironment debug("ZENTREL_DEBUG", c.debug);
    ::testing::internal::CaptureStderr();
    OutputDebugStringA("Init Driver\n");
    OutputDebugStringA(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected) << c.debug.value_or("(unset)");
  }
}

}  // namespace
}  // namespace zentrel::platform
