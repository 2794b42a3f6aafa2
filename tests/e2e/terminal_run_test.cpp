// The real program on the terminal, as a user runs it in a terminal window (a
// pseudo-terminal) and with its output going to a file or a pipe: the progress of the
// programming tells that work goes on without claiming an end, and the two
// information lists carry their headings.
#include <gtest/gtest.h>

#include "e2e/update_world.h"
#include "support/pty_runner.h"

namespace zentrel::e2e {
namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class TerminalRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.Ready());
    ASSERT_TRUE(world.MakeProgram());
    launch.standardInput = "OK\nCancel\n";
  }
  // Programming that lasts long enough for the working line to move.
  UpdateWorld world{"corvane", {"--set", "FAULTS.PROGRAM_MS=2500"}};
  UpdateWorld::Launch launch;
};

TEST_F(TerminalRunTest, OnATerminalTheWorkingLineIsRewrittenInPlaceAndOneHundredPercentComesOnce) {
  const testing::TerminalResult result = testing::RunOnTerminal(world.ProgramPath(), world.OptionsFor(launch));
  ASSERT_TRUE(result.exited) << result.output;
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_TRUE(world.Programmed());
  EXPECT_EQ(Count(result.output, "100%"), 1u) << result.output;
  EXPECT_GE(Count(result.output, "\r  working... "), 3u) << result.output;
  EXPECT_NE(result.output.find("-- ROM BIOS Information --"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("-- New BIOS Information --"), std::string::npos) << result.output;
}

TEST_F(TerminalRunTest, IntoAPipeTheProgressIsWholeLinesAndOneHundredPercentComesOnce) {
  const testing::ProcessResult result = world.Run(launch);
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
  EXPECT_TRUE(world.Programmed());
  const std::string& printed = result.standardOutput;
  EXPECT_EQ(Count(printed, "100%"), 1u) << printed;
  EXPECT_EQ(printed.find('\r'), std::string::npos);
  EXPECT_NE(printed.find("\n  working... 0 s |\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("  80%\n  100%\n"), std::string::npos) << printed;
  // The headings come before their lists' lines.
  const size_t romHeading = printed.find("-- ROM BIOS Information --\n");
  const size_t newHeading = printed.find("-- New BIOS Information --\n");
  ASSERT_NE(romHeading, std::string::npos) << printed;
  ASSERT_NE(newHeading, std::string::npos) << printed;
  EXPECT_LT(romHeading, newHeading);
}

}  // namespace
}  // namespace zentrel::e2e
