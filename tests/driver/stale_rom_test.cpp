// A programming request held against what the driver served and what it opened: a ROM
// that another writer changed since the caller read it is refused (1306), a machine
// folder swapped or linked away while the request waits is refused (1006), and in
// either case nothing is written; a fresh read, or a change outside what was read, lets
// the request through.
#include <filesystem>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "platform/device/device_table.h"

namespace zentrel::driver_testing {
namespace {

namespace fs = std::filesystem;

class StaleRomTest : public DriverTest {
 public:
  void SetUp() override {
    DriverTest::SetUp();
    oldRom = PatternRom(kBlocks, 1);
    newImage = PatternRom(kBlocks, 2);
    otherWrite = PatternRom(kBlocks, 3);
  }

  // A GetROMData read of [offset, offset + length) of the ROM.
  bool Read(driver::EmulatedDriver& driver, uint32_t offset, uint32_t length) {
    platform::DriverBuffer destination(length);
    DriverRequest request;
    request.PhysAddress = kPhysical + offset;
    request.DestBuffer = AddressOf(destination);
    request.Length = length;
    return SendNt(driver, IOCTL_FLASH_READ_ROM, &request) && request.Status == 0;
  }

  // Another program's write of the whole ROM file.
  void WriteBehindTheDriversBack(const std::vector<uint8_t>& rom) {
    ASSERT_TRUE(testing::WriteTextFile(RomPath(), std::string(rom.begin(), rom.end())));
  }

  std::vector<uint8_t> oldRom;
  std::vector<uint8_t> newImage;
  std::vector<uint8_t> otherWrite;
};

TEST_F(StaleRomTest, AProgrammingRequestIsHeldAgainstWhatWasRead) {
  struct Case {
    const char* name;
    void (*before)(StaleRomTest&, driver::EmulatedDriver&);  // what happens before the request
    bool refused;
  };
  const Case cases[] = {
      {"read, unchanged", [](StaleRomTest& t, driver::EmulatedDriver& d) { ASSERT_TRUE(t.Read(d, 0, kRomSize)); },
       false},
      {"read, then written by another",
       [](StaleRomTest& t, driver::EmulatedDriver& d) {
         ASSERT_TRUE(t.Read(d, 0, kRomSize));
         t.WriteBehindTheDriversBack(t.otherWrite);
       },
       true},
      {"read, written by another, read again",
       [](StaleRomTest& t, driver::EmulatedDriver& d) {
         ASSERT_TRUE(t.Read(d, 0, kRomSize));
         t.WriteBehindTheDriversBack(t.otherWrite);
         ASSERT_TRUE(t.Read(d, 0, kRomSize));
       },
       false},
      {"one block read, that block written by another",
       [](StaleRomTest& t, driver::EmulatedDriver& d) {
         ASSERT_TRUE(t.Read(d, driver::kRomBlockSize, driver::kRomBlockSize));
         t.WriteBehindTheDriversBack(t.otherWrite);
       },
       true},
      {"one block read, only another block written",
       [](StaleRomTest& t, driver::EmulatedDriver& d) {
         ASSERT_TRUE(t.Read(d, 0, driver::kRomBlockSize));
         std::vector<uint8_t> changed = t.oldRom;
         changed[2 * driver::kRomBlockSize] ^= 0xFF;
         t.WriteBehindTheDriversBack(changed);
       },
       false},
      // What was read is held block by block: a change in the last byte of a range,
      // or of a range that starts and ends inside blocks, is seen as well as one in its first.
      {"read, only its last byte written by another",
       [](StaleRomTest& t, driver::EmulatedDriver& d) {
         ASSERT_TRUE(t.Read(d, 0, kRomSize));
         std::vector<uint8_t> changed = t.oldRom;
         changed.back() ^= 0xFF;
         t.WriteBehindTheDriversBack(changed);
       },
       true},
      {"an unaligned range read, its last byte written by another",
       [](StaleRomTest& t, driver::EmulatedDriver& d) {
         const uint32_t offset = 0x123;
         const uint32_t length = 2 * driver::kRomBlockSize + 0x77;
         ASSERT_TRUE(t.Read(d, offset, length));
         std::vector<uint8_t> changed = t.oldRom;
         changed[offset + length - 1] ^= 0xFF;
         t.WriteBehindTheDriversBack(changed);
       },
       true},
      {"an unaligned range read, the byte after it written by another",
       [](StaleRomTest& t, driver::EmulatedDriver& d) {
         const uint32_t offset = 0x123;
         const uint32_t length = 2 * driver::kRomBlockSize + 0x77;
         ASSERT_TRUE(t.Read(d, offset, length));
         std::vector<uint8_t> changed = t.oldRom;
         changed[offset + length] ^= 0xFF;
         changed[offset - 1] ^= 0xFF;
         t.WriteBehindTheDriversBack(changed);
       },
       false},
      {"nothing read", [](StaleRomTest& t, driver::EmulatedDriver&) { t.WriteBehindTheDriversBack(t.otherWrite); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMachine("", oldRom);
    auto driver = StartDriver();
    c.before(*this, *driver);
    const std::vector<uint8_t> before = RomFile();
    ProgramBuffers buffers(newImage);
    DriverRequest request = ProgramRequest(buffers, 0x1);
    uint32_t error = 0;
    const bool sent = SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &request, &error);
    if (c.refused) {
      EXPECT_FALSE(sent);
      EXPECT_EQ(error, platform::ERROR_REVISION_MISMATCH);
      EXPECT_EQ(RomFile(), before);
      const std::vector<std::string> lines = EventLines();
      ASSERT_GE(lines.size(), 2u);
      EXPECT_NE(lines[lines.size() - 2].find(" written=0 "), std::string::npos) << lines[lines.size() - 2];
      EXPECT_NE(lines[lines.size() - 2].find(" refused=rom-changed"), std::string::npos);
      EXPECT_EQ(lines.back(), "request title=Program Flash ROM error=1306");
    } else {
      ASSERT_TRUE(sent) << error;
      EXPECT_EQ(request.Ah(), 0);
      EXPECT_EQ(RomFile(), newImage);
    }
  }
}

TEST_F(StaleRomTest, ANineXMappingIsWhatWasRead) {
  WriteMachine("[MACHINE]\nPLATFORM=9x\n", oldRom);
  auto driver = StartDriver();
  LegacyMapRequest map;
  map.PhysAddress = kPhysical;
  map.Length = kRomSize;
  ASSERT_TRUE(SendLegacy(*driver, IOCTL_VXD_MAP_PHYSICAL, &map));
  WriteBehindTheDriversBack(otherWrite);
  ProgramBuffers buffers(newImage);
  LegacyProgramRequest program;
  program.Eax = 0x9616;
  program.Ebx = 1;
  program.Ecx = 1;
  program.Esi = AddressOf(buffers.params);
  program.ProgramModule = buffers.Module();
  program.LockTable = AddressOf(buffers.lockTable);
  uint32_t error = 0;
  EXPECT_FALSE(SendLegacy(*driver, IOCTL_VXD_PROGRAM_ROM, &program, &error));
  EXPECT_EQ(error, platform::ERROR_REVISION_MISMATCH);
  EXPECT_EQ(RomFile(), otherWrite);
}

// The folder is changed while the request spends PROGRAM_MS under the lock.
TEST_F(StaleRomTest, AFolderSwappedDuringTheRequestIsRefusedAndNeitherFolderWritten) {
  struct Case {
    const char* name;
    bool link;  // a link to the other folder at the name, else the other folder moved there
  };
  for (const Case& c : {Case{"a link in its place", true}, Case{"another folder in its place", false}}) {
    SCOPED_TRACE(c.name);
    WriteMachine("[FAULTS]\nPROGRAM_MS=10\n", oldRom);
    testing::TempFolder other("zentrel-other-machine");
    const std::string otherRom = other / "rom.bin";
    ASSERT_TRUE(testing::WriteTextFile(otherRom, std::string(otherWrite.begin(), otherWrite.end())));
    const std::string moved = MachineFolder() + ".first";
    driver::DriverOptions options;
    options.sleep = [&](uint32_t) {
      fs::rename(MachineFolder(), moved);
      if (c.link) {
        fs::create_directory_symlink(other.path(), MachineFolder());
      } else {
        fs::create_directory(MachineFolder());
        fs::copy_file(otherRom, MachineFolder() + "/rom.bin");
      }
    };
    auto driver = StartDriver(options);
    ASSERT_TRUE(Read(*driver, 0, kRomSize));
    ProgramBuffers buffers(newImage);
    DriverRequest request = ProgramRequest(buffers, 0x1);
    uint32_t error = 0;
    EXPECT_FALSE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &request, &error));
    EXPECT_EQ(error, platform::ERROR_FILE_INVALID);
    EXPECT_EQ(testing::ReadTextFile(moved + "/rom.bin"), std::string(oldRom.begin(), oldRom.end()));
    EXPECT_EQ(testing::ReadTextFile(MachineFolder() + "/rom.bin"), std::string(otherWrite.begin(), otherWrite.end()));
    // The driver's record went on in the folder it opened.
    EXPECT_NE(testing::ReadTextFile(moved + "/events.log").find(" refused=folder-changed"), std::string::npos);
    driver.reset();
    fs::remove_all(MachineFolder());
    fs::rename(moved, MachineFolder());
  }
}

TEST_F(StaleRomTest, AMachineFolderThatIsALinkIsNotStarted) {
  WriteMachine("", oldRom);
  const std::string real = MachineFolder() + ".real";
  fs::rename(MachineFolder(), real);
  fs::create_directory_symlink(real, MachineFolder());
  driver::ProcessDriverMemory memory;
  std::string error;
  EXPECT_EQ(driver::StartEmulatedDriver(MachineFolder(), memory, {}, &error), nullptr);
  EXPECT_NE(error.find("is a symbolic link, which is not followed"), std::string::npos) << error;
  fs::remove(MachineFolder());
  fs::rename(real, MachineFolder());
}

}  // namespace
}  // namespace zentrel::driver_testing
