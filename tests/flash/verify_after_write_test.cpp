// The read-back after a write: the rule of what the ROM must hold (the image, the boot
// block as the request keeps it), and the flash sequence turning a write that did not
// take into a failed programming with no restart.
#include "flash/verify_after_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "flash/flash_sequence.h"
#include "flash/write_failure.h"
#include "platform/files/system_root.h"
#include "flash_fixture.h"
#include "records/bios_image.h"

namespace zentrel::flashtest {
namespace {

// Checks the read-back at two levels. The rule tests hand FirstUnexpectedByte three buffers, the
// image, the ROM as it was and the bytes read back, and expect the first wrong offset or none. The
// sequence tests then let the fake firmware alter its flash after programming, or fail a request,
// and follow the result through FlashBios into the exit code, the status list, the boxes and
// writeVerification. A mismatch and an unreadable ROM must both end as failed programming with no
// restart.
constexpr uint32_t kBlock = 0x10000;

struct RuleCase {
  const char* name;
  uint32_t size;
  bool writeBootBlock;
  // Builds the bytes read back from the image and the ROM as it was.
  void (*readBack)(std::vector<uint8_t>& readBack, const std::vector<uint8_t>& image,
                   const std::vector<uint8_t>& before, uint32_t size);
  // Empty when the read-back is as requested, otherwise the lowest offset that differs.
  std::optional<uint32_t> expected;
};

void AsProgrammedKeepingTheBootBlock(std::vector<uint8_t>& r, const std::vector<uint8_t>& image,
                                     const std::vector<uint8_t>& before, uint32_t size) {
  // The boot block is the top 0x10000 bytes: for size 0x20000 it starts at 0x10000. A ROM of one
  // block gives 0, so the whole of it comes from the old contents.
  const uint32_t boot = size > kBlock ? size - kBlock : 0;
  for (uint32_t i = 0; i < size; ++i) r[i] = i < boot ? image[i] : before[i];
}
void AllImage(std::vector<uint8_t>& r, const std::vector<uint8_t>& image, const std::vector<uint8_t>&, uint32_t) {
  r = image;
}
void AllBefore(std::vector<uint8_t>& r, const std::vector<uint8_t>&, const std::vector<uint8_t>& before, uint32_t) {
  r = before;
}
void KeptButByte0x1234Flipped(std::vector<uint8_t>& r, const std::vector<uint8_t>& image,
                              const std::vector<uint8_t>& before, uint32_t size) {
  AsProgrammedKeepingTheBootBlock(r, image, before, size);
  // 0x1234 lies below the boot block, so this breaks a byte that should equal the image.
  r[0x1234] ^= 0x01;
}
void KeptButLastByteFlipped(std::vector<uint8_t>& r, const std::vector<uint8_t>& image,
                            const std::vector<uint8_t>& before, uint32_t size) {
  AsProgrammedKeepingTheBootBlock(r, image, before, size);
  // Changes the last byte, 0x1FFFF for size 0x20000, which a comparison stopping one byte early
  // would miss.
  r[size - 1] ^= 0x80;
}
void ImageWithAnErasedSector(std::vector<uint8_t>& r, const std::vector<uint8_t>& image,
                             const std::vector<uint8_t>&, uint32_t) {
  r = image;
  // The image byte at 0x3000 is 0x03 (0x3000 * 7 + 3, cut to eight bits), so erasing it to 0xFF is
  // a real change and the first difference is exactly there.
  for (uint32_t i = 0x3000; i < 0x4000; ++i) r[i] = 0xFF;
}

// With both buffers as the test fills them, aKeptBootBlockOverwritten matches up to 0xFFFF; at
// 0x10000 the read-back holds the image's 0x03 where the old 0xFC is expected, so the answer is
// kBlock. In the one-block case the same mistake shows at 0.
const RuleCase kRuleCases[] = {
    {"keptBootBlockAsProgrammed", 0x20000, false, AsProgrammedKeepingTheBootBlock, std::nullopt},
    {"writtenBootBlockAsProgrammed", 0x20000, true, AllImage, std::nullopt},
    {"aByteBelowTheBootBlock", 0x20000, false, KeptButByte0x1234Flipped, 0x1234},
    {"theLastByteOfTheKeptBootBlock", 0x20000, false, KeptButLastByteFlipped, 0x1FFFF},
    // The part wrote the boot block the request asked it to keep.
    {"aKeptBootBlockOverwritten", 0x20000, false, AllImage, kBlock},
    // The part kept the boot block the request asked it to write.
    {"aWrittenBootBlockLeftAsItWas", 0x20000, true, AsProgrammedKeepingTheBootBlock, kBlock},
    {"anErasedSectorIsFoundAtItsFirstByte", 0x20000, true, ImageWithAnErasedSector, 0x3000},
    // A ROM of one block is all boot block.
    {"oneBlockKeptWhole", kBlock, false, AllBefore, std::nullopt},
    {"oneBlockKeptButWritten", kBlock, false, AllImage, 0},
};

class WriteRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(WriteRuleTest, FindsTheFirstByteThatIsNotWhatTheRequestLeaves) {
  const RuleCase& c = GetParam();
  std::vector<uint8_t> image(c.size);
  std::vector<uint8_t> before(c.size);
  for (uint32_t i = 0; i < c.size; ++i) {
    image[i] = static_cast<uint8_t>(i * 7 + 3);
    // The complement differs from the image at every offset (0x03 against 0xFC at 0), so a byte
    // taken from the wrong source cannot match by chance.
    before[i] = static_cast<uint8_t>(~(i * 7 + 3));
  }
  std::vector<uint8_t> readBack(c.size);
  c.readBack(readBack, image, before, c.size);
  EXPECT_EQ(FirstUnexpectedByte(image.data(), before.data(), readBack.data(), c.size, c.writeBootBlock), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rule, WriteRuleTest, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

class VerifyAfterWriteSequenceTest : public FlashFixture {
 protected:
  void FlipByte(uint32_t offset) {
    // The offset is captured by value because the hook runs later, inside FlashBios. XOR with a
    // non-zero value always changes the byte. There is one hook, so a second call replaces the
    // first.
    firmware.script.afterProgramming = [offset](std::vector<uint8_t>& flash) { flash[offset] ^= 0x5A; };
  }
};

// The one backup the run made, as the damaged words name it.
std::string HistoryBackup() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(platform::SystemRoot() + "backups", error)) {
    if (entry.path().extension() == ".bin") return platform::SystemRoot() + "backups/" + entry.path().filename().string();
  }
  return "no backup";
}

TEST_F(VerifyAfterWriteSequenceTest, AWriteThatReadsBackAsAskedSucceeds) {
  ProgramFlags |= flags::kKeepBootBlock;
  boxes.answers = {platform::IDCANCEL};
  FlashBios(page);
  EXPECT_EQ(ExitCode, 0);
  // The global keeps the result of the last read-back, which also tells apart endings that share
  // an exit code.
  EXPECT_EQ(writeVerification.outcome, WriteVerification::Outcome::Matched);
  EXPECT_EQ(page.statusList.lines, (std::vector<std::string>{"Programming.........", "Program BIOS OK !!!!!!"}));
}

TEST_F(VerifyAfterWriteSequenceTest, ACorruptedByteFailsTheProgrammingAndNoRestartIsOffered) {
  FlipByte(0x1234);
  FlashBios(page);
  EXPECT_EQ(ExitCode, 5);
  // The driver said the write took: the ROM that reads otherwise is told as damaged.
  const std::string damaged = DamagedText(HistoryBackup());
  EXPECT_EQ(page.statusList.lines,
            (std::vector<std::string>{"Programming.........", "Verify after write failed at offset 0x1234", damaged,
                                      "Program BIOS Error !!!!!!"}));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{damaged}) << "no success prompt";
  EXPECT_EQ(firmware.Count("reboot"), 0);
  EXPECT_EQ(firmware.Calls().back(), "close");
}

TEST_F(VerifyAfterWriteSequenceTest, ASilentRunWithRebootFailsWithoutRestartingOrSpeaking) {
  ApplyMode(Mode::Silent);
  RunOptions.reboot = 1;
  // Both follow-up actions are requested, and the failed check must hold back each of them.
  RunOptions.shutdown = 1;
  FlipByte(0x1FFFF);
  FlashBios(page);
  EXPECT_EQ(ExitCode, 5);
  EXPECT_TRUE(page.statusList.lines.empty());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(firmware.Count("reboot"), 0);
  EXPECT_EQ(firmware.Count("shutdown"), 0);
  // A silent run shows nothing, so the offset is read from the global result.
  EXPECT_EQ(writeVerification.offset, 0x1FFFFu);
}

TEST_F(VerifyAfterWriteSequenceTest, ARemoteRunNamesTheOffsetOnItsStatusList) {
  ApplyMode(Mode::Remote);
  RunOptions.reboot = 1;
  FlipByte(0x20);
  FlashBios(page);
  EXPECT_EQ(ExitCode, 5);
  EXPECT_EQ(page.statusList.lines, (std::vector<std::string>{"Programming.........",
                                                             "Verify after write failed at offset 0x20",
                                                             DamagedText(HistoryBackup())}));
  EXPECT_EQ(firmware.Count("reboot"), 0);
}

TEST_F(VerifyAfterWriteSequenceTest, ABootBlockWrittenAgainstTheRequestIsCaught) {
  ProgramFlags |= flags::kKeepBootBlock;
  // The image's boot block differs from the ROM's (0x00 against 0x11); the part writes it anyway.
  firmware.script.afterProgramming = [this](std::vector<uint8_t>& flash) {
    // Copies just the top block, so the bytes below stay as programmed and the first difference is
    // the boot block's first byte.
    std::copy(buffer.begin() + (kRomSize - kBlock), buffer.begin() + kRomSize, flash.begin() + (kRomSize - kBlock));
  };
  FlashBios(page);
  EXPECT_EQ(ExitCode, 5);
  EXPECT_EQ(writeVerification.offset, kRomSize - kBlock);
}

// The program request succeeds here, but contents that cannot be confirmed count as a failure with
// the same code 5. ReadFailed keeps this apart from a mismatch, and the status line has no offset
// to name.
TEST_F(VerifyAfterWriteSequenceTest, ARomThatCannotBeReadBackIsAFailedProgramming) {
  firmware.script.readSucceeds = false;
  RunOptions.reboot = 1;
  FlashBios(page);
  EXPECT_EQ(ExitCode, 5);
  EXPECT_EQ(writeVerification.outcome, WriteVerification::Outcome::ReadFailed);
  EXPECT_EQ(page.statusList.lines,
            (std::vector<std::string>{"Programming.........",
                                      "Verify after write failed: the ROM could not be read back",
                                      "Program BIOS Error !!!!!!"}));
  EXPECT_EQ(firmware.Count("reboot"), 0);
}

// A failed request already decides the result, so no read follows and the outcome stays NotRun.
TEST_F(VerifyAfterWriteSequenceTest, AFailedRequestIsNotReadBack) {
  firmware.script.programSucceeds = false;
  FlashBios(page);
  EXPECT_EQ(ExitCode, 5);
  EXPECT_EQ(firmware.Count("read"), 0);
  EXPECT_EQ(writeVerification.outcome, WriteVerification::Outcome::NotRun);
  EXPECT_EQ(page.statusList.lines, (std::vector<std::string>{"Programming.........", "Program BIOS Error !!!!!!"}));
}

TEST_F(VerifyAfterWriteSequenceTest, TheReadBackLeavesTheRequestsRomDataWordAsItWas) {
  RomInfo.romDataAddress = 0xC0DE;  // the fake's read, as the firmware's, stores a word of its own
  FlashBios(page);
  EXPECT_EQ(ExitCode, 0);
  // Shows that the read did take place; without it the unchanged word below would prove nothing.
  EXPECT_EQ(firmware.Count("read"), 1);
  EXPECT_EQ(RomInfo.romDataAddress, 0xC0DEu);
}

}  // namespace
}  // namespace zentrel::flashtest
