#include "program_fixture.h"


#include "records/run_options.h"
#include "firmware/request_channel.h"
#include "firmware/rom_readback.h"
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
  ASSERT_TRUE(pagetest::EnterProgramFolder(*machine, &programDir));
}

void ProgramTest::TearDown() {
  pagetest::LeaveProgramFolder();
  QtHostTest::TearDown();
  machine.reset();
}

std::string ProgramTest::RomBytes() const { return testing::ReadTextFile(machine->MachineFolder() + "/rom.bin"); }

bool ProgramTest::Programmed() const { return machine->Events().find("\nprogram ") != std::string::npos; }

}  // namespace zentrel::ui::qttest
