// Programming the emulated flash: the boot-block rule, the flash module check, the
// machine's programming faults, the time it takes, and the ROM file replaced whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "driver_fixture.h"
#include "platform/device/device_table.h"

namespace zentrel::driver_testing {
namespace {

// Offset of the last block, 0x40000 - 0x10000 = 0x30000.
constexpr uint32_t kBootBlock = kRomSize - driver::kRomBlockSize;

// Keeps the ROM a test starts from and the image it programs. Seeds 1 and 2 give bytes that differ
// everywhere but in the tag, so a byte left unwritten or written by mistake shows in a comparison.
// The machine itself is written by the test, because its machine.ini text varies.
class FlashProgrammingTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    oldRom = PatternRom(kBlocks, 1);
    newImage = PatternRom(kBlocks, 2);
  }
  std::vector<uint8_t> oldRom;
  std::vector<uint8_t> newImage;
};

TEST_F(FlashProgrammingTest, BootBlockIsWrittenOnlyWithEcxBit0) {
  struct Case {
    uint32_t ecx;
    bool bootBlockWritten;
  };
  // 0x2 and 0x3 are there to show that bit 1 has no say in it.
  for (const Case& c : {Case{0x0, false}, Case{0x1, true}, Case{0x2, false}, Case{0x3, true}}) {
    SCOPED_TRACE(c.ecx);
    // The row before has changed the ROM, so it is written again before the new driver reads it.
    WriteMachine("", oldRom);
    auto driver = StartDriver();
    ProgramBuffers buffers(newImage);
    DriverRequest request = ProgramRequest(buffers, c.ecx);
    ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &request));
    EXPECT_EQ(request.Status, 0u);
    EXPECT_EQ(request.Ah(), 0);

    std::vector<uint8_t> expected = newImage;
    // A kept boot block means new bytes up to 0x30000 and old ones from there to the end.
    if (!c.bootBlockWritten) std::copy(oldRom.begin() + kBootBlock, oldRom.end(), expected.begin() + kBootBlock);
    EXPECT_EQ(RomFile(), expected);
    // The driver holds its own copy of the ROM, which has to agree with the file.
    EXPECT_EQ(driver->RomBytes(), expected);
  }
}

TEST_F(FlashProgrammingTest, ShorterLengthProgramsOnlyTheFirstBytes) {
  WriteMachine("", oldRom);
  auto driver = StartDriver();
  ProgramBuffers buffers(newImage);
  // Two blocks end at 0x20000. The boot block starts at 0x30000, so it stays old here although ECX
  // bit 0 is set.
  DriverRequest request = ProgramRequest(buffers, 0x1, 2 * driver::kRomBlockSize);
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &request));
  EXPECT_EQ(request.Ah(), 0);
  std::vector<uint8_t> expected = oldRom;
  std::copy_n(newImage.begin(), 2 * driver::kRomBlockSize, expected.begin());
  EXPECT_EQ(RomFile(), expected);
}

// The module address may lie in another registered buffer than the image, as the ROM copy shows;
// what counts is that four readable bytes there hold the tag. A refusal is still a served request
// with status 0, reports AH 0x86 and leaves both the file and the driver's copy as they were.
TEST_F(FlashProgrammingTest, ModuleMustPointAtTheFlashModuleTag) {
  struct Case {
    const char* name;
    // A function and not a value, since the addresses exist only once the buffers of the row have
    // been made.
    uint32_t (*module)(const ProgramBuffers&, const platform::DriverBuffer& romCopy);
    bool accepted;
  };
  const Case cases[] = {
      {"the image's module", [](const ProgramBuffers& b, const platform::DriverBuffer&) { return b.Module(); }, true},
      {"the ROM copy's module",
       [](const ProgramBuffers&, const platform::DriverBuffer& rom) { return AddressOf(rom) + kModuleOffset; }, true},
      {"bytes without the tag", [](const ProgramBuffers& b, const platform::DriverBuffer&) { return b.Module() + 1; }, false},
      {"no module", [](const ProgramBuffers&, const platform::DriverBuffer&) { return 0u; }, false},
      {"an address nobody registered", [](const ProgramBuffers&, const platform::DriverBuffer&) { return 0x7000000u; }, false},
      {"the tag cut by the buffer's end",
       [](const ProgramBuffers& b, const platform::DriverBuffer&) { return AddressOf(b.image) + kRomSize - 2; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMachine("", oldRom);
    auto driver = StartDriver();
    std::vector<uint8_t> image = newImage;
    // For the row with the cut tag, the two bytes that can be read do match, so the request is
    // refused for the buffer's end and not for wrong bytes. The comparisons below use image, which
    // has this change, and not newImage.
    std::copy_n("T!", 2, image.end() - 2);  // half a tag at the very end
    ProgramBuffers buffers(image);
    platform::DriverBuffer romCopy = BufferWith(oldRom);
    DriverRequest request = ProgramRequest(buffers, 0x1);
    request.ProgramModule = c.module(buffers, romCopy);
    ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &request));
    EXPECT_EQ(request.Status, 0u);
    if (c.accepted) {
      EXPECT_EQ(request.Ah(), 0);
      EXPECT_EQ(RomFile(), image);
    } else {
      EXPECT_EQ(request.Ah(), 0x86);
      EXPECT_EQ(RomFile(), oldRom);
      EXPECT_EQ(driver->RomBytes(), oldRom);
    }
  }
}

TEST_F(FlashProgrammingTest, RefusesBuffersOutsideTheCallersRangesWithoutWriting) {
  struct Case {
    const char* name;
    // Spoils one field of a request that is otherwise valid, so the refusal can be put down to
    // that field.
    void (*breakIt)(DriverRequest&, const platform::DriverBuffer& small);
  };
  // small has 0x1000 bytes, far fewer than the image's 0x40000. Addresses near its end give a
  // block that is registered but too short: 20 bytes are left where the parameter block has 24,
  // and 8 where the lock table has 65 * 4 = 260. Moving the image by one byte puts its last byte
  // outside the buffer.
  const Case cases[] = {
      {"nothing to program", [](DriverRequest& r, const platform::DriverBuffer&) { r.Length = 0; }},
      {"more than the ROM", [](DriverRequest& r, const platform::DriverBuffer&) { r.Length = kRomSize + 1; }},
      {"image buffer shorter than the length",
       [](DriverRequest& r, const platform::DriverBuffer& small) { r.ImageBuffer = AddressOf(small); }},
      {"image past its buffer", [](DriverRequest& r, const platform::DriverBuffer&) { r.ImageBuffer += 1; }},
      {"image unregistered", [](DriverRequest& r, const platform::DriverBuffer&) { r.ImageBuffer = 0x6000000; }},
      {"parameter block unregistered", [](DriverRequest& r, const platform::DriverBuffer&) { r.Esi = 0; }},
      {"parameter block too short", [](DriverRequest& r, const platform::DriverBuffer& small) { r.Esi = AddressOf(small) + 0x1000 - 20; }},
      {"lock table unregistered", [](DriverRequest& r, const platform::DriverBuffer&) { r.LockTable = 0; }},
      {"lock table too short", [](DriverRequest& r, const platform::DriverBuffer& small) { r.LockTable = AddressOf(small) + 0x1000 - 8; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMachine("", oldRom);
    int writes = 0;
    driver::DriverOptions options;
    // Counts the attempts and reports success without touching rom.bin, so a write the driver
    // should not have tried is noticed by the counter.
    options.writeFile = [&](const std::string&, std::span<const std::string_view>) { return ++writes, true; };
    auto driver = StartDriver(options);
    ProgramBuffers buffers(newImage);
    platform::DriverBuffer small(0x1000);
    DriverRequest request = ProgramRequest(buffers, 0x1);
    c.breakIt(request, small);
    ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &request));
    EXPECT_EQ(request.Status, kStatusNotSupported);
    // Bad ranges give 0x87 with a status of not supported, unlike a bad module address, which
    // gives 0x86 with status 0.
    EXPECT_EQ(request.Ah(), 0x87);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(driver->RomBytes(), oldRom);
  }
}

TEST_F(FlashProgrammingTest, OtherRegistersThanTheProgrammingFunctionAreNotSupported) {
  WriteMachine("", oldRom);
  auto driver = StartDriver();
  ProgramBuffers buffers(newImage);
  DriverRequest request = ProgramRequest(buffers, 0x1);
  // EAX stays 0x9616; changing EBX from 1 to 0 is enough to make it another function, which is
  // answered with 0x86 and a status of not supported.
  request.Ebx = 0;
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &request));
  EXPECT_EQ(request.Status, kStatusNotSupported);
  EXPECT_EQ(request.Ah(), 0x86);
  EXPECT_EQ(RomFile(), oldRom);
}

// The configured AH comes back as the machine's own answer: the request is served with status 0,
// the log says written=0 and the ROM keeps its bytes.
TEST_F(FlashProgrammingTest, ProgramAhFailsWithoutWriting) {
  WriteMachine("[FIRMWARE]\nPROGRAM_AH=0x05\n", oldRom);
  auto driver = StartDriver();
  ProgramBuffers buffers(newImage);
  DriverRequest request = ProgramRequest(buffers, 0x1);
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &request));
  EXPECT_EQ(request.Status, 0u);
  EXPECT_EQ(request.Ah(), 0x05);
  EXPECT_EQ(RomFile(), oldRom);
  const std::vector<std::string> lines = EventLines();
  // One programming request logs two lines, first what the programming did and then the request
  // with its status and AH.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("program ecx=0x1 length=262144 ah=0x5 written=0", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "request title=Program Flash ROM status=0x0 ah=0x5");
}

// CORRUPT_WRITE stores one written byte inverted while the write reports success: the
// driver's read-back finds it and puts the ROM back as it was (AH 0x8A). Where the fault
// hits no written byte, the update stands.
TEST_F(FlashProgrammingTest, CorruptWriteIsFoundByTheReadBackAndTheRomPutBack) {
  struct Case {
    const char* value;
    uint32_t ecx;
    uint32_t length;
    bool hits;  // the inverted byte lies among those the request writes
  };
  // 0x1234 and 4660 are the same offset in two spellings. 0x3FFFF is the last byte of the ROM,
  // written with ECX bit 0 and kept without it. 0x20000 is the first byte after a length of
  // 0x20000, and 0x40000 the first after the ROM. A value that is not a number sets no fault.
  const Case cases[] = {
      {"0x1234", 0x1, kRomSize, true},
      {"4660", 0x1, kRomSize, true},
      {"0", 0x1, kRomSize, true},
      {"0x3FFFF", 0x1, kRomSize, true},
      {"0x3FFFF", 0x0, kRomSize, false},  // in the boot block, which is kept
      {"0x20000", 0x1, 0x20000, false},   // past what the request programs
      {"0x40000", 0x1, kRomSize, false},  // outside the ROM
      {"high", 0x1, kRomSize, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " ecx " + std::to_string(c.ecx));
    WriteMachine(std::string("[FAULTS]\nCORRUPT_WRITE=") + c.value + "\n", oldRom);
    auto driver = StartDriver();
    ProgramBuffers buffers(newImage);
    DriverRequest request = ProgramRequest(buffers, c.ecx, c.length);
    ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &request));
    EXPECT_EQ(request.Status, 0u);
    // The fault shows in AH alone; the status stays 0 either way.
    EXPECT_EQ(request.Ah(), c.hits ? 0x8A : 0);

    std::vector<uint8_t> expected = oldRom;
    if (!c.hits) {
      // The same rule as the driver's: without ECX bit 0 writing stops at the boot block, so
      // min(0x40000, 0x30000) = 0x30000 bytes are new. After a hit the whole old ROM is expected.
      const uint32_t written = c.ecx & 1 ? c.length : std::min(c.length, kBootBlock);
      std::copy_n(newImage.begin(), written, expected.begin());
    }
    EXPECT_EQ(RomFile(), expected);
    const std::string program = EventLines()[0];
    EXPECT_NE(program.find(c.hits ? " rom=restored error=the part reads back other bytes than written" : " changed="),
              std::string::npos)
        << program;
  }
}

// CORRUPT_RESTORE spoils the writing back too: the part is left damaged (AH 0x89) and the
// reply says where it differs from before (EBX to EDI).
TEST_F(FlashProgrammingTest, ARestoreThatDoesNotTakeLeavesTheRomDamagedAndSaysWhere) {
  WriteMachine("[FAULTS]\nCORRUPT_WRITE=0x1234\nCORRUPT_RESTORE=0x2345\n", oldRom);
  auto driver = StartDriver();
  ProgramBuffers buffers(newImage);
  DriverRequest request = ProgramRequest(buffers, 0x1);
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &request));
  EXPECT_EQ(request.Ah(), 0x89);
  // First and last differing offset are equal because one byte is wrong. The restore did put back
  // the byte at 0x1234, so that one is not reported.
  EXPECT_EQ(request.Ebx, 0x2345u);
  EXPECT_EQ(request.Edi, 0x2345u);
  std::vector<uint8_t> expected = oldRom;
  // ~ works on an int, so the result is cut back to the byte that was stored inverted.
  expected[0x2345] = static_cast<uint8_t>(~oldRom[0x2345]);
  EXPECT_EQ(RomFile(), expected);
  EXPECT_NE(EventLines()[0].find(" rom=damaged differs=0x2345-0x2345 error="), std::string::npos) << EventLines()[0];
}

// The tally is what changed, measured: the same image programmed twice changes nothing
// the second time.
TEST_F(FlashProgrammingTest, TheTallyCountsWhatChanged) {
  WriteMachine("", oldRom);
  auto driver = StartDriver();
  ProgramBuffers buffers(newImage);
  DriverRequest first = ProgramRequest(buffers, 0x1);
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &first));
  DriverRequest second = ProgramRequest(buffers, 0x1);
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &second));
  uint64_t differing = 0;
  // Adds 1 for each differing byte. The two patterns agree in the four tag bytes alone, which
  // makes 262144 - 4 = 262140.
  for (uint32_t i = 0; i < kRomSize; ++i) differing += oldRom[i] != newImage[i];
  const std::vector<std::string> lines = EventLines();
  // Each of the two requests logs its program line and its request line, so the tallies are at 0
  // and 2. The 64 blocks of the tally are 262144 / 64 = 4096 bytes long, not the 64 KiB blocks of
  // kBlocks.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find(" changed=" + std::to_string(differing) + " changed-blocks="), std::string::npos) << lines[0];
  EXPECT_NE(lines[2].find(" changed=0 changed-blocks=0/64"), std::string::npos) << lines[2];
}

// Runs the competing request from inside the first driver's sleep, on the same thread, so the
// overlap happens at a known moment without threads or timing. PROGRAM_MS=1 is there to have sleep
// called at all.
TEST_F(FlashProgrammingTest, ASecondProgrammingOfTheSameMachineMeanwhileFailsAndTheRomStaysWhole) {
  WriteMachine("[FAULTS]\nPROGRAM_MS=1\n", oldRom);
  // Two drivers of one machine, as two updaters with their own system roots have.
  driver::DriverOptions secondOptions;
  secondOptions.sleep = [](uint32_t) {};
  // Started before the first driver programs, so its copy is the old ROM. The last part of the
  // test depends on that.
  auto second = StartDriver(secondOptions);
  const std::vector<uint8_t> otherImage = PatternRom(kBlocks, 3);
  ProgramBuffers otherBuffers(otherImage);

  struct Attempt {
    // Starts as true so that the test fails if sleep is not called and no attempt is made.
    bool served = true;
    uint32_t error = 0;
    std::vector<uint8_t> romWhileHeld;
  } attempt;
  driver::DriverOptions options;
  // While the first run holds the machine (inside its programming time), the second
  // asks to program it.
  options.sleep = [&](uint32_t) {
    DriverRequest request = ProgramRequest(otherBuffers, 0x1);
    attempt.served = SendNt(*second, IOCTL_FLASH_PROGRAM_ROM, &request, &attempt.error);
    // Taken while the first run is still waiting: the refused request must not have written, and
    // the first has not yet.
    attempt.romWhileHeld = RomFile();
  };
  auto first = StartDriver(options);
  ProgramBuffers buffers(newImage);
  DriverRequest request = ProgramRequest(buffers, 0x1);
  ASSERT_TRUE(SendNt(*first, IOCTL_FLASH_PROGRAM_ROM, &request));
  EXPECT_EQ(request.Ah(), 0);

  EXPECT_FALSE(attempt.served);
  EXPECT_EQ(attempt.error, platform::ERROR_BUSY);
  EXPECT_EQ(attempt.romWhileHeld, oldRom);
  EXPECT_EQ(RomFile(), newImage);
  // Both drivers log into the same folder, so the text is searched as a whole instead of by line
  // position.
  const std::string events = [&] {
    std::string all;
    for (const std::string& line : EventLines()) all += line + "\n";
    return all;
  }();
  EXPECT_NE(events.find("program ecx=0x1 length=262144 ah=0x88 written=0 module="), std::string::npos) << events;
  EXPECT_NE(events.find(" busy=1 error="), std::string::npos) << events;
  // 170 is ERROR_BUSY, the error the attempt received.
  EXPECT_NE(events.find("request title=Program Flash ROM error=170"), std::string::npos) << events;

  // Once the first has finished, the second may program: over what the first wrote,
  // not over the ROM it read at its start.
  DriverRequest later = ProgramRequest(otherBuffers, 0x0);
  ASSERT_TRUE(SendNt(*second, IOCTL_FLASH_PROGRAM_ROM, &later));
  EXPECT_EQ(later.Ah(), 0);
  std::vector<uint8_t> expected = otherImage;
  // Without ECX bit 0 the boot block is kept, and it must be the one the first driver wrote. The
  // old ROM's bytes here would mean that the second driver had used its copy from the start.
  std::copy(newImage.begin() + kBootBlock, newImage.end(), expected.begin() + kBootBlock);
  EXPECT_EQ(RomFile(), expected);
  EXPECT_EQ(second->RomBytes(), expected);
}

TEST_F(FlashProgrammingTest, ProgramMsIsSpentBeforeAnythingIsWritten) {
  WriteMachine("[FAULTS]\nPROGRAM_MS=1500\n", oldRom);
  std::vector<uint32_t> spent;
  bool romUnchangedWhileWaiting = false;
  driver::DriverOptions options;
  options.sleep = [&](uint32_t ms) {
    spent.push_back(ms);
    // Reads the file in the middle of the programming time, when the new image must not be there
    // yet.
    romUnchangedWhileWaiting = RomFile() == oldRom;
  };
  auto driver = StartDriver(options);
  ProgramBuffers buffers(newImage);
  DriverRequest request = ProgramRequest(buffers, 0x1);
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &request));
  EXPECT_EQ(request.Ah(), 0);
  // The whole time is asked for in one call, not in several parts.
  EXPECT_EQ(spent, std::vector<uint32_t>{1500});
  EXPECT_TRUE(romUnchangedWhileWaiting);
  EXPECT_EQ(RomFile(), newImage);
}

TEST_F(FlashProgrammingTest, NoProgramMsNoWait) {
  WriteMachine("", oldRom);
  auto driver = StartDriver();
  ProgramBuffers buffers(newImage);
  DriverRequest request = ProgramRequest(buffers, 0x1);
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &request));
  // StartDriver put in the recording sleep, so an empty list means it was not called, not even
  // with 0.
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(FlashProgrammingTest, RomFileIsReplacedWholeNeverRewrittenInPlace) {
  WriteMachine("", oldRom);
  // A reader that opened the old file before programming keeps seeing the old ROM
  // whole: the new one arrives as another file renamed over it.
  const int reader = ::open(RomPath().c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  struct stat before {};
  // Taken through the open descriptor, so it is the inode of the old file.
  ASSERT_EQ(::fstat(reader, &before), 0);

  auto driver = StartDriver();  // the real, atomic writer
  ProgramBuffers buffers(newImage);
  DriverRequest request = ProgramRequest(buffers, 0x1);
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &request));
  ASSERT_EQ(request.Ah(), 0);

  std::vector<uint8_t> seen(kRomSize);
  // The descriptor still belongs to the old file, although its name now leads to another.
  EXPECT_EQ(::pread(reader, seen.data(), seen.size(), 0), static_cast<ssize_t>(kRomSize));
  ::close(reader);
  EXPECT_EQ(seen, oldRom);
  struct stat after {};
  ASSERT_EQ(::stat(RomPath().c_str(), &after), 0);
  // The old file was held open while the new one was made, so its inode number could not be used
  // again. Different numbers therefore prove that it is another file.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(RomFile(), newImage);

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(MachineFolder())) {
    names.push_back(entry.path().filename());
  }
  // A directory lists its entries in no fixed order, so they are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"events.log", "machine.ini", "rom.bin"})) << "no temporary left";
}

TEST_F(FlashProgrammingTest, FailedWriteBackKeepsTheOldRomEverywhere) {
  WriteMachine("", oldRom);
  driver::DriverOptions options;
  // A writer that fails without touching the file, as a full disk might make it.
  options.writeFile = [](const std::string&, std::span<const std::string_view>) { return false; };
  auto driver = StartDriver(options);
  ProgramBuffers buffers(newImage);
  DriverRequest request = ProgramRequest(buffers, 0x1);
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &request));
  EXPECT_EQ(request.Status, 0u);
  // The request is served with status 0 and the failure is told in AH, here 0x88.
  EXPECT_EQ(request.Ah(), 0x88);
  EXPECT_EQ(RomFile(), oldRom);

  platform::DriverBuffer readBack(kRomSize);
  DriverRequest read;
  read.PhysAddress = kPhysical;
  read.DestBuffer = AddressOf(readBack);
  read.Length = kRomSize;
  // Reads through the driver because the file alone would not show whether its copy had already
  // taken the new image.
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_READ_ROM, &read));
  EXPECT_TRUE(std::equal(oldRom.begin(), oldRom.end(), readBack.Bytes()));
}

TEST_F(FlashProgrammingTest, ProgrammedRomIsWhatTheNextReadReturns) {
  WriteMachine("", oldRom);
  auto driver = StartDriver();
  ProgramBuffers buffers(newImage);
  DriverRequest request = ProgramRequest(buffers, 0x1);
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &request));
  platform::DriverBuffer readBack(kRomSize);
  DriverRequest read;
  read.PhysAddress = kPhysical;
  read.DestBuffer = AddressOf(readBack);
  read.Length = kRomSize;
  // The same driver answers without a restart, so its copy must have followed the programming.
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_READ_ROM, &read));
  EXPECT_TRUE(std::equal(newImage.begin(), newImage.end(), readBack.Bytes()));
}

}  // namespace
}  // namespace zentrel::driver_testing
