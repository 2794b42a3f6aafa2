// A loaded image and a read ROM of the Corvane layout that verification accepts with
// no verify bits, a recording page holding the image buffer, the scripted firmware,
// the virtual clock and the recorded boxes: everything a flash needs but a machine.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "flash_fakes.h"
#include "records/bios_image.h"
#include "support/fake_page_context.h"
#include "support/temp_folder.h"

namespace zentrel::flashtest {

enum class Mode { Interactive, Silent, Remote };

inline const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::Interactive: return "interactive";
    case Mode::Silent: return "silent";
    case Mode::Remote: return "remote";
  }
  return "?";
}

inline void ApplyMode(Mode mode) {
  RunOptions.silent = mode == Mode::Silent;
  RunOptions.remote = mode == Mode::Remote;
}

// The ROM of the fixture, and the room of the image buffer beyond it.
inline constexpr uint32_t kRomSize = 0x20000;
inline constexpr uint32_t kBufferSlack = 0x1000;

class FlashFixture : public ::testing::Test {
 protected:

  void SetUp() override {
    ResetRunState();
    rom.assign(kRomSize, 0x11);
    buffer.assign(kRomSize + kBufferSlack, 0);
    const std::string signature = "T!F0";
    std::copy(signature.begin(), signature.end(), buffer.begin() + 8);
    // The ROM the flash leaves must still hold a flash module for the next update.
    const std::string flashModule = "T!FR";
    std::copy(flashModule.begin(), flashModule.end(), buffer.begin() + 0x100);
    RomInfo.data = rom.data();
    RomInfo.size = kRomSize;
    ImageRecord.data = buffer.data();
    ImageRecord.size = kRomSize;
    page.imageBuffer = {buffer.data(), static_cast<uint32_t>(buffer.size())};
    page.newBiosList.lines = {"BIOS Version : new"};
    RunOptions.imageLoaded = 1;
    RunOptions.autoFlash = 1;
    RunOptions.fileNameGiven = 1;
  }
  void TearDown() override { ResetRunState(); }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes) texts.push_back(box.text);
    return texts;
  }
  bool ClosePosted() const {
    return std::find(page.posted.begin(), page.posted.end(), fakes::PostedMessage{0x0111, 2, 0}) !=
           page.posted.end();
  }

  // Backups and the history go to a root of the test's own.
  testing::ScopedSystemRoot systemRoot;
  std::vector<uint8_t> rom;
  std::vector<uint8_t> buffer;
  FakeFirmware firmware;
  VirtualClock clock;
  fakes::RecordingMessageBoxes boxes;
  RecordingPage page;
};

// The texts of the sequence's own messages.
inline constexpr char kUpdateQuestion[] =
    "The current BIOS will be replaced by another one.\nChoosing the wrong BIOS file may render your \n"
    "system inoperable.\nPlease close all other applications before \nupdating the BIOS.\n\n"
    "Are you sure you want to update the BIOS ?\n";
inline constexpr char kSuccessPrompt[] =
    "The system BIOS has been successfully updated.\nThe new BIOS take effect after you reboot.\n\n"
    "Would you like to reboot now ?";
inline constexpr char kPowerMessage[] =
    "No AC adapter connected or battery is lower than 20%.\nFlash procedure will be cancelled.";

}  // namespace zentrel::flashtest
