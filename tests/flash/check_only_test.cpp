// A flash sequence that only checks: it stops where the programming request would be
// sent, saves and writes nothing, and prints what the update would do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "flash/flash_sequence.h"
#include "flash/history_json.h"
#include "flash_fixture.h"

namespace zentrel::flashtest {
namespace {

class CheckOnlyTest : public FlashFixture {
 protected:
  void SetUp() override {
    FlashFixture::SetUp();
    RunOptions.checkOnly = 1;
    RunOptions.silent = 1;
    RunOptions.remote = 1;
    RunOptions.reboot = 1;
  }
  std::string RunAndCaptureOutput() {
    ::testing::internal::CaptureStdout();
    FlashBios(page);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(CheckOnlyTest, StopsBeforeTheRequestAndSavesNothing) {
  const std::string out = RunAndCaptureOutput();
  EXPECT_EQ(ExitCode, 0);
  EXPECT_EQ(firmware.Calls(), (std::vector<std::string>{"open", "zsbi", "close"}));
  EXPECT_FALSE(std::filesystem::exists(systemRoot / "backups"));
  EXPECT_EQ(out.rfind("Check only: the update would go ahead (status 0); nothing was programmed.\n", 0), 0u) << out;
  // The fixture's ROM is two blocks: the second is the boot block, at 0x10000.
  EXPECT_NE(out.find("boot block: written (the top 64 KiB, at 0x10000, is written)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("verification: signature\n"), std::string::npos) << out;

  const HistoryContents history = ParseHistory(testing::ReadTextFile(systemRoot / "history.jsonl"));
  ASSERT_EQ(history.records.size(), 1u);
  EXPECT_EQ(history.records[0].run, "check");
  EXPECT_EQ(history.records[0].outcome, "checked");
  EXPECT_FALSE(history.records[0].restart);
}

TEST_F(CheckOnlyTest, ARefusalIsReportedWithItsStatus) {
  ImageRecord.size = 0;
  const std::string out = RunAndCaptureOutput();
  EXPECT_EQ(ExitCode, 2);
  EXPECT_TRUE(firmware.Calls().empty());
  EXPECT_EQ(out.rfind("Check only: the update would end with status 129: the image size is wrong or zero; "
                      "nothing was programmed.\n",
                      0),
            0u)
      << out;
  EXPECT_NE(out.find("after:  not merged\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace zentrel::flashtest
