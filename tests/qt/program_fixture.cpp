/*
 * Builds a program folder and start-up options around an emulated machine, and takes them down
 * again. SetUp passes the spec through DescribeMachine before the machine starts, then points the
 * module path and RunOptions at a folder beneath the machine's own. RomBytes and Programmed read
 * the machine's ROM file and event log, so they work only between SetUp and TearDown.
 */
#include "program_fixture.h"

#include <cstdio>
#include <filesystem>

#include "app/run_options.h"
#include "firmware/request_channel.h"
#include "firmware/rom_readback.h"
#include "platform/message_box.h"
#include "platform/module_path.h"
#include "support/program_file.h"

namespace zentrel::ui::qttest {

void ProgramTest::SetUp() {
  QtHostTest::SetUp();
  StoreDefaultOptions();
  tools::MachineSpec machineSpec;
  machineSpec.rom = tools::DefaultRomSpec(layout::Kind::Corvane);
  DescribeMachine(machineSpec);
  machine = std::make_unique<pagetest::EmulatedMachine>();
  ASSERT_TRUE(machine->Start(machineSpec));
  programDir = machine->Folder() + "/program/";
  std::filesystem::create_directories(programDir);
  ASSERT_TRUE(testing::WriteProgramFileOf(machine->MachineFolder() + "/new.bin", programDir + "update"));
  platform::SetModuleFileNameForTesting(programDir + "update");
  RunOptions.programDir = programDir;
  std::snprintf(RunOptions.exeName, sizeof RunOptions.exeName, "%s", "update");
  RunOptions.settingsPath = programDir + "setting.ini";
  platform::SetApplicationName("Zentrel");
  RunOptions.autoFlash = 0;
}

void ProgramTest::TearDown() {
  CloseFlashDevice();
  FreeRomCopy();
  platform::SetModuleFileNameForTesting(std::nullopt);
  SetMainWnd(nullptr);
  QtHostTest::TearDown();
  // Last, so the device is closed and the host gone before the machine and its folder disappear.
  machine.reset();
}

std::string ProgramTest::RomBytes() const { return testing::ReadTextFile(machine->MachineFolder() + "/rom.bin"); }

bool ProgramTest::Programmed() const { return machine->Events().find("\nprogram ") != std::string::npos; }

}  // namespace zentrel::ui::qttest
