// Interactive runs of the real program on the terminal host: the main window opens,
// starts the update by itself and asks on the terminal; the answers come from
// standard input, one line each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/run_state.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

// Each test sets up a machine in an UpdateWorld, makes the program there and runs it once with
// scripted standard input. It then compares what the run printed with what the world recorded:
// programming, restart and ROM contents. One suite varies the answers to the update and reboot
// questions; the other expects a refusal before the window opens. These texts are searched for as
// exact substrings, so a change of wording in the program must be made here too.
constexpr char kMainWindow[] = "== Zentrel V1.06.05 ==";
constexpr char kUpdateQuestion[] = "Are you sure you want to update the BIOS ?";
constexpr char kSuccessPrompt[] = "Would you like to reboot now ?";

struct AnswerCase {
  const char* name;
  const char* input;
  bool programmed;
  bool restarted;
  bool successPromptShown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AnswerCase; failures then show the case name instead of raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class InteractiveRunTest : public ::testing::TestWithParam<AnswerCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(InteractiveRunTest, TheAnswersDecide) {
  const AnswerCase& c = GetParam();
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());

  UpdateWorld::Launch launch;
  launch.standardInput = c.input;
  const testing::ProcessResult result = world.Run(launch);
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  const std::string& shown = result.standardOutput;
  EXPECT_NE(shown.find(kMainWindow), std::string::npos) << shown;
  EXPECT_NE(shown.find(kUpdateQuestion), std::string::npos) << shown;
  // The ROM information is on the page before the question is asked.
  EXPECT_LT(shown.find("BIOS Version"), shown.find(kUpdateQuestion)) << shown;
  EXPECT_EQ(shown.find(kSuccessPrompt) != std::string::npos, c.successPromptShown) << shown;
  EXPECT_EQ(world.Programmed(), c.programmed) << world.Events();
  EXPECT_EQ(world.RestartRequested(""), c.restarted) << world.Events();
  EXPECT_EQ(world.RomUnchanged(), !c.programmed);
  if (c.programmed) {
    EXPECT_NE(shown.find("Program BIOS OK !!!!!!"), std::string::npos) << shown;
    EXPECT_TRUE(RomHoldsUpdate(world, Inspect("corvane", world.RomPath(), false), {"dmiArea"}, true));
  }
}

// In the last case "maybe" only repeats the question, "OK" programs and "C" declines the reboot:
// programmed, not restarted. The names become test names, so they must be unique and hold no
// spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Answers, InteractiveRunTest,
    ::testing::Values(AnswerCase{"CancelOnTheUpdateQuestion", "Cancel\n", false, false, false},
                      AnswerCase{"EndOfInputIsCancel", "", false, false, false},
                      AnswerCase{"OkThenCancel", "OK\nCancel\n", true, false, true},
                      AnswerCase{"OkThenOk", "ok\no\n", true, true, true},
                      AnswerCase{"AWrongLineAsksAgain", "maybe\nOK\nC\n", true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

class InteractivePasswordTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
};

// A wrong password and a cancelled password question alike: the window never opens,
// nothing is programmed, and the status says so (a script that starts the window must
// not read success).
TEST_F(InteractivePasswordTest, AWrongOrCancelledSetupPasswordKeepsTheWindowClosed) {
  struct Case {
    const char* name;
    const char* input;  // further lines would answer the update question if the window ever opened
    const char* shown;
  };
  for (const Case& c : {Case{"wrong", "wrong\nOK\nOK\nOK\n", "Password Check Error !"},
                        Case{"cancelled (no input)", "", "== Password Check =="}}) {
    UpdateWorld world("corvane", {"--setup-password", "secret1"});
    ASSERT_TRUE(world.Ready());
    ASSERT_TRUE(world.MakeProgram());
    ASSERT_TRUE(world.WriteSettings("[VERIFY_FUNCTION]\nVerifyPASSWORD=1\n"));

    UpdateWorld::Launch launch;
    launch.standardInput = c.input;
    const testing::ProcessResult result = world.Run(launch);
    EXPECT_EQ(result.exitStatus, 147) << c.name << "\n" << Described(result);
    EXPECT_NE(result.standardOutput.find(c.shown), std::string::npos) << c.name << "\n" << result.standardOutput;
    EXPECT_EQ(result.standardOutput.find(kMainWindow), std::string::npos) << result.standardOutput;
    EXPECT_FALSE(world.Programmed()) << world.Events();
    EXPECT_TRUE(world.RomUnchanged());
  }
}

}  // namespace
}  // namespace zentrel::e2e
