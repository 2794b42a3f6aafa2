// The common ground of the firmware layer's tests: a fresh run state, the NT family,
// a fresh temporary folder that is also the current directory and the system root,
// boxes recorded instead of shown, and the flash device closed before and after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/fake_page_context.h"

namespace zentrel::firmware_testing {

class FirmwareTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Selects the platform flavour for the rest of the test.
  void UseNt();
  void Use9x();
  // Writes text as a file in the temporary folder and returns its path.
  std::string WriteFile(const std::string& name, const std::string& text);
  // setting.ini in the current directory, holding section CONFIGURATION with lines.
  void WriteCurrentSettings(const std::string& lines);

  std::filesystem::path folder;
  fakes::RecordingMessageBoxes boxes;

 private:
  std::filesystem::path previousDirectory_;
  std::string previousRoot_;
  bool hadRoot_ = false;
};

}  // namespace zentrel::firmware_testing
