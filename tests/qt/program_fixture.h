// The program as a run has it, for tests of the main window in Qt's widgets: an
// emulated notebook served in this process, and a program folder whose module
// ("update") is the machine's new image, with the paths and options start-up sets.
#pragma once

#include <memory>
#include <string>

#include "qt_test_support.h"
#include "ui/page_test_support.h"

namespace zentrel::ui::qttest {

class ProgramTest : public QtHostTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A test's changes to the machine before it is written (faults, firmware answers).
  virtual void DescribeMachine(tools::MachineSpec& spec) { (void)spec; }

  std::string RomBytes() const;
  bool Programmed() const;

  std::unique_ptr<pagetest::EmulatedMachine> machine;
  std::string programDir;
};

}  // namespace zentrel::ui::qttest
