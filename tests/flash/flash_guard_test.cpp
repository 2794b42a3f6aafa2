// While a programming run is under way, "Flash BIOS !" and a load dispatched from the
// window do nothing, a save writes the start-up copy; a flash that ended early blocks
// nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "flash/flash_sequence.h"
#include "flash/rom_backup.h"
#include "records/bios_image.h"
#include "support/temp_folder.h"
#include "flash_fixture.h"
#include "image/image_loading.h"
#include "platform/win32api/message_box.h"

namespace zentrel::flashtest {
namespace {

class FlashGuardTest : public FlashFixture {
 protected:
  // Holds the request until `action` has been dispatched from the window's queue.
  void DispatchDuringProgramming(std::function<void()> action) {
    firmware.script.duringProgramming = [this] { WaitUntil([this] { return dispatched_.load(); }); };
    page.messages.push_back([this, action = std::move(action)] {
      activeWhenDispatched_ = RunOptions.programmingActive;
      action();
      dispatched_ = true;
    });
  }
  void ExpectDispatchedWhileProgramming() const {
    EXPECT_TRUE(dispatched_.load());
    EXPECT_EQ(activeWhenDispatched_, 1);
  }

 private:
  std::atomic<bool> dispatched_{false};
  int activeWhenDispatched_ = -1;
};

TEST_F(FlashGuardTest, SecondFlashDuringProgrammingDoesNothing) {
  DispatchDuringProgramming([this] { FlashBios(page); });

  FlashBios(page);

  ExpectDispatchedWhileProgramming();
  EXPECT_EQ(firmware.Calls(), (std::vector<std::string>{"open", "zsbi", "program", "read", "close"}));
  EXPECT_EQ(page.statusList.lines,
            (std::vector<std::string>{"Programming.........", "Program BIOS OK !!!!!!"}));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kSuccessPrompt});
  EXPECT_EQ(page.posted.size(), 1u) << "only the outer flash closes the window";
  EXPECT_EQ(ExitCode, 0);
}

// The save writes the copy of the ROM read at start-up, not the device: it runs while
// the request is out, and the file holds that copy whole.
TEST_F(FlashGuardTest, SaveDuringProgrammingWritesTheStartUpCopy) {
  const std::string target = ::testing::TempDir() + "zentrel_guard_save.bin";
  std::remove(target.c_str());
  page.fileNameDialog.chosenFileName = target;
  ASSERT_NE(RomInfo.data, nullptr);
  const std::string copy(reinterpret_cast<const char*>(RomInfo.data), RomInfo.size);
  DispatchDuringProgramming([this] { SaveRomToFile(page); });

  FlashBios(page);

  ExpectDispatchedWhileProgramming();
  EXPECT_EQ(page.fileNameDialog.timesShown, 1);
  EXPECT_TRUE(zentrel::testing::ReadTextFile(target) == copy) << "the saved file is not the start-up copy";
  EXPECT_EQ(page.statusList.lines, (std::vector<std::string>{"Programming.........", "Save BIOS file OK !!!",
                                                             "Program BIOS OK !!!!!!"}));
  std::remove(target.c_str());
}

TEST_F(FlashGuardTest, LoadDuringProgrammingLeavesTheBufferAlone) {
  const std::vector<uint8_t> before(buffer.begin(), buffer.end());
  DispatchDuringProgramming([this] { LoadBiosImage(page); });

  FlashBios(page);

  ExpectDispatchedWhileProgramming();
  EXPECT_EQ(page.fileNameDialog.timesShown, 0);
  EXPECT_EQ(buffer, before);
  EXPECT_EQ(ImageRecord.size, kRomSize);
  EXPECT_EQ(page.posted.size(), 1u) << "no image-loaded message";
}

TEST_F(FlashGuardTest, FlashThatEndedEarlyDoesNotBlockTheNext) {
  RunOptions.clearDmiData = 1;
  boxes.answers = {platform::IDNO};
  FlashBios(page);
  ASSERT_EQ(ExitCode, 14);
  firmware.script.openSucceeds = false;
  RunOptions.clearDmiData = 0;
  FlashBios(page);
  ASSERT_EQ(ExitCode, 6);
  EXPECT_EQ(RunOptions.programmingActive, 0);

  firmware.script.openSucceeds = true;
  ExitCode = 0;
  FlashBios(page);
  EXPECT_EQ(firmware.Count("program"), 1);
  EXPECT_EQ(ExitCode, 0);
}

TEST_F(FlashGuardTest, FlashAfterAFinishedProgrammingRunProgramsAgain) {
  firmware.script.programSucceeds = false;
  FlashBios(page);
  ASSERT_EQ(ExitCode, 5);
  firmware.script.programSucceeds = true;
  FlashBios(page);
  EXPECT_EQ(firmware.Count("program"), 2);
}

}  // namespace
}  // namespace zentrel::flashtest
