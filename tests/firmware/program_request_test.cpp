// The programming request: the module choice on both platforms, the option bits, every
// field of both request forms and their parameter blocks, the results and messages, and
// the refusal of anything the driver could not reach whole.
#include "firmware/program_request.h"

#include <gtest/gtest.h>

#include <cstring>

#include "records/run_state.h"
#include "fake_flash_device.h"
#include "firmware/request_channel.h"
#include "firmware_fixture.h"
#include "records/bios_image.h"
#include "platform/device/driver_address.h"
#include "platform/win32api/message_box.h"

namespace zentrel::firmware_testing {
namespace {

// 128 KiB, used both as the image size and as RomInfo.size, so each case can move one of them away
// from a matching pair.
constexpr uint32_t kRomSize = 0x20000;
constexpr uint32_t kImageModuleOffset = 0x1000;
constexpr uint32_t kRomModuleOffset = 0x2000;

// Holds the two lent buffers and what the driver side saw during a request. The answer helpers
// call Capture from inside the device call, because the parameter block and RomInfo have driver
// addresses only while the request runs; the tests compare the captured values afterwards.
class ProgramRequestTest : public FirmwareTest {
 public:
  void SetUp() override {
    FirmwareTest::SetUp();
    Arrange();
  }
  // A fresh run state with a whole image and ROM copy, both lent to the driver.
  void Arrange() {
    // The reset has to come first: it clears the records that the rest of this method fills.
    ResetRunState();
    boxes.boxes.clear();
    image = platform::DriverBuffer(kRomSize + 0x200000);
    romCopy = platform::DriverBuffer(kRomSize);
    // ASSERT_NE returns from the enclosing function on failure, which is why Arrange must return
    // void.
    ASSERT_NE(image.Bytes(), nullptr);
    ASSERT_NE(romCopy.Bytes(), nullptr);
    ImageRecord.data = image.Bytes();
    ImageRecord.size = kRomSize;
    ImageRecord.flashModule = image.Bytes() + kImageModuleOffset;
    RomInfo.data = romCopy.Bytes();
    RomInfo.size = kRomSize;
    RomInfo.flashModule = romCopy.Bytes() + kRomModuleOffset;
    RomInfo.flags = 0x1A;
    RomInfo.romInfoEbx = 0x00EB0001;
    RomInfo.romDataAddress = 0x0DA7A000;
    RomInfo.fSegmentAddress = 0x000F0000;
    // Fills all 65 entries with distinct values 64 KiB apart: entry 0 is 0xFFB00002, entry 1 is
    // 0xFFB10002 and entry 64 is 0xFFF00002.
    for (uint32_t i = 0; i < 65; ++i) RomInfo.lockBitTable[i] = 0xFFB00002 + i * 0x10000;
  }
  void TearDown() override {
    // Given up here, because the member destructors would run only after the base TearDown.
    image.Reset();
    romCopy.Reset();
    FirmwareTest::TearDown();
  }
  // Joins caption and text, so one comparison checks number, order, caption and wording of the
  // boxes.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes) texts.push_back(box.caption + ": " + box.text);
    return texts;
  }
  // The device answers with this Status and AH; the parameter block is kept as the
  // firmware saw it during the call.
  void AnswerNt(FakeFlashDevice& device, uint32_t status, uint8_t ah) {
    // The status and AH are captured by value because the responder runs after this helper has
    // returned. The fixture itself is captured by pointer and must outlive the device's use of it.
    device.AnswerNt([this, status, ah](uint32_t, DriverRequest& r) {
      Capture(r.Esi, 6);
      r.Status = status;
      // Replaces the whole of EAX with AH in bits 8 to 15: 0x86 becomes 0x8600.
      r.Eax = static_cast<uint32_t>(ah) << 8;
    });
  }
  // The 9x counterpart works on raw bytes, so it decodes the record, changes it and encodes it
  // again. The parameter block has five words here and six on NT, and failure is reported in the
  // record's Failure word.
  void AnswerLegacy(FakeFlashDevice& device, uint32_t failure, uint8_t ah) {
    device.SetResponder([this, failure, ah](const RecordedRequest& request) {
      LegacyProgramRequest r = DecodeRecord<LegacyProgramRequest>(request.input.data());
      Capture(r.Esi, 5);
      r.Failure = failure;
      r.Eax = static_cast<uint32_t>(ah) << 8;
      return DeviceAnswer{true, 0, BytesOf(r)};
    });
  }
  void Capture(uint32_t address, uint32_t words) {
    // RomInfo is lent for the request only: its addresses are taken while it lasts.
    lockAddress = platform::DriverAddressOf(RomInfo.lockBitTable);
    fSegmentAddress = platform::DriverAddressOf(&RomInfo.fSegmentAddress);
    // All 65 entries, 260 bytes, must be reachable from the one address, not just the first.
    lockTableWhole = platform::ResolveDriverAddress(lockAddress, 65 * 4) == RomInfo.lockBitTable;
    params.clear();
    // Asks for one word more than expected; if that resolves, the lent block is longer than the
    // form calls for.
    paramsLongerThanLent = platform::ResolveDriverAddress(address, (words + 1) * 4) != nullptr;
    // An address that does not resolve leaves params empty, so the comparison in the test fails
    // instead of a null pointer being read.
    if (auto* block = static_cast<const uint32_t*>(platform::ResolveDriverAddress(address, words * 4))) {
      params.assign(block, block + words);
    }
    paramsAddress = address;
  }

  platform::DriverBuffer image;
  platform::DriverBuffer romCopy;
  std::vector<uint32_t> params;
  bool paramsLongerThanLent = false;
  uint32_t paramsAddress = 0;
  uint32_t lockAddress = 0;
  uint32_t fSegmentAddress = 0;
  bool lockTableWhole = false;
};

TEST_F(ProgramRequestTest, OptionBitsInEcx) {
  struct Case {
    uint32_t programFlags;
    uint32_t ecx;
  };
  // Bit 0 is set when kKeepBootBlock is absent, bit 1 when kLoadDefaultCmos is present. No flags
  // therefore give 1, CMOS defaults alone give 1 + 2 = 3, and both flags together give 2.
  const std::vector<Case> cases = {
      {flags::kKeepBootBlock, 0},                                 // keepBootBlock: the boot block stays
      {0, 1},                                                     // writeBootBlock cleared it
      {flags::kLoadDefaultCmos, 3},                               // CMOS defaults, boot block written
      {flags::kLoadDefaultCmos | flags::kKeepBootBlock, 2},
      {flags::kKeepSlpData | flags::kKeepBootBlock, 0},           // no other bit travels
      {0xFFFFFFFFu & ~flags::kKeepBootBlock, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ProgramFlags 0x" << std::hex << c.programFlags);
    EXPECT_EQ(ProgramOptionBits(c.programFlags), c.ecx);
    for (bool nt : {true, false}) {
      nt ? UseNt() : Use9x();
      // kExecuteFromNewBios steers the module choice and not ECX, so it is taken out before the
      // request is made; otherwise the case with nearly every bit set would also change the
      // module.
      ProgramFlags = c.programFlags & ~flags::kExecuteFromNewBios;
      FakeFlashDevice device(nt ? kNtDevicePath : kLegacyDevicePath);
      ASSERT_TRUE(OpenFlashDevice());
      // The result is not looked at: this test is only about the ECX that was sent.
      ProgramFlashROM();
      // Must be an ASSERT, since the next statement reads the first request.
      ASSERT_EQ(device.requests.size(), 1u);
      const uint32_t ecx = nt ? device.NtRequest(0).Ecx
                              : DecodeRecord<LegacyProgramRequest>(device.requests[0].input.data()).Ecx;
      EXPECT_EQ(ecx, c.ecx) << (nt ? "NT" : "9x");
      CloseFlashDevice();
    }
  }
  // One bit, two meanings: keeping the SLP data and refusing an older BIOS.
  EXPECT_EQ(flags::kKeepSlpData, flags::kDoNotFlashOldBios);
}

// None means that no request may be sent at all.
enum class Module { Image, Rom, None };

struct ModuleCase {
  std::string name;
  bool nt;
  bool executeFromNewBios;
  bool describedBySettings;
  std::string runNewModule;  // the RUNNEWMODULE line of the current directory's settings
  bool imageHasModule;
  bool romHasModule;
  Module expected;
};

TEST_F(ProgramRequestTest, ModuleChoice) {
  // The two platforms fall back in opposite ways. On NT the new image's module is used for
  // kExecuteFromNewBios or a ROM described by the settings; if it is missing, the first falls back
  // to the ROM's module and the second ends without one. On 9x a missing new module ends the
  // kExecuteFromNewBios case. With the settings, 9x ignores that flag and takes the new module
  // only if RUNNEWMODULE is exactly 1 and the image has one, otherwise the ROM's.
  const std::vector<ModuleCase> cases = {
      {"NT: the ROM's module", true, false, false, "", true, true, Module::Rom},
      {"NT: the new image's module", true, true, false, "", true, true, Module::Image},
      {"NT: 0x100 without a new module", true, true, false, "", false, true, Module::Rom},
      {"NT: described by the settings", true, false, true, "", true, true, Module::Image},
      {"NT: described by the settings, no new module", true, false, true, "RUNNEWMODULE=1\r\n", false, true,
       Module::None},
      {"NT: no module anywhere", true, false, false, "", true, false, Module::None},
      {"9x: the ROM's module", false, false, false, "", true, true, Module::Rom},
      {"9x: the new image's module", false, true, false, "", true, true, Module::Image},
      {"9x: 0x100 without a new module", false, true, false, "", false, true, Module::None},
      {"9x: settings and RUNNEWMODULE 1", false, false, true, "RUNNEWMODULE=1\r\n", true, true, Module::Image},
      {"9x: settings and RUNNEWMODULE 1, no new module", false, true, true, "RUNNEWMODULE=1\r\n", false, true,
       Module::Rom},
      {"9x: settings without RUNNEWMODULE", false, true, true, "", true, true, Module::Rom},
      {"9x: settings with RUNNEWMODULE \" 1\"", false, true, true, "RUNNEWMODULE=\" 1\"\r\n", true, true,
       Module::Rom},
      {"9x: settings, no module in the ROM", false, false, true, "", true, false, Module::None},
  };
  for (const ModuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.boxes.clear();
    c.nt ? UseNt() : Use9x();
    // Written for each case, even with an empty line, so that a RUNNEWMODULE from the case before
    // does not decide this one.
    WriteCurrentSettings(c.runNewModule);
    ProgramFlags = c.executeFromNewBios ? flags::kExecuteFromNewBios : 0;
    RunStatus = c.describedBySettings ? status::kRomInfoFromSettings : 0;
    ImageRecord.flashModule = c.imageHasModule ? image.Bytes() + kImageModuleOffset : nullptr;
    RomInfo.flashModule = c.romHasModule ? romCopy.Bytes() + kRomModuleOffset : nullptr;

    FakeFlashDevice device(c.nt ? kNtDevicePath : kLegacyDevicePath);
    ASSERT_TRUE(OpenFlashDevice());
    const bool result = ProgramFlashROM();
    // Without a module both platforms stop before the device is called and show the same message.
    if (c.expected == Module::None) {
      EXPECT_FALSE(result);
      EXPECT_TRUE(device.requests.empty());
      EXPECT_EQ(Texts(), std::vector<std::string>{"Program ROM: BIOS Program Module Not Found !"});
      EXPECT_EQ(boxes.boxes[0].owner, nullptr);
      EXPECT_EQ(boxes.boxes[0].style, platform::MB_OK);
    } else {
      ASSERT_EQ(device.requests.size(), 1u);
      const uint32_t module = c.nt ? device.NtRequest(0).ProgramModule
                                   : DecodeRecord<LegacyProgramRequest>(device.requests[0].input.data()).ProgramModule;
      const uint8_t* expected = c.expected == Module::Image ? image.Bytes() + kImageModuleOffset
                                                            : romCopy.Bytes() + kRomModuleOffset;
      // The address is resolved back to a host pointer, which shows directly which of the two
      // buffers, and which offset in it, the module came from.
      EXPECT_EQ(platform::ResolveDriverAddress(module, 4), expected);
    }
    CloseFlashDevice();
  }
}

TEST_F(ProgramRequestTest, NtRecordAndParameters) {
  ProgramFlags = flags::kKeepBootBlock;
  ImageRecord.size = kRomSize + 0x1000;  // the driver programs RomInfo.size bytes whatever this says
  FakeFlashDevice device;
  // Besides answering with success, this installs the capture that fills lockAddress,
  // fSegmentAddress and params; without it the expectations below would have nothing to compare
  // with.
  AnswerNt(device, 0, 0);
  ASSERT_TRUE(OpenFlashDevice());
  ASSERT_TRUE(ProgramFlashROM());
  ASSERT_EQ(device.requests.size(), 1u);
  EXPECT_EQ(device.requests[0].code, IOCTL_FLASH_PROGRAM_ROM);

  // The image stays lent after the request, so its address can still be asked for here. The
  // addresses inside RomInfo can't, and come from Capture.
  const uint32_t imageAddress = platform::DriverAddressOf(image.Bytes());
  ASSERT_NE(lockAddress, 0u);
  ASSERT_NE(fSegmentAddress, 0u);
  EXPECT_TRUE(lockTableWhole);
  DriverRequest expected;
  expected.Eax = 0x9616;
  expected.Ebx = 1;
  // kKeepBootBlock is the only flag set, so neither option bit travels.
  expected.Ecx = 0;
  expected.Edx = 0x1000;
  // Taken from the captured request itself, so the record comparison proves nothing about ESI; the
  // checks on paramsAddress and params below do that.
  expected.Esi = paramsAddress;
  expected.ImageBuffer = imageAddress;
  expected.Length = kRomSize;
  expected.ProgramModule = platform::DriverAddressOf(romCopy.Bytes() + kRomModuleOffset);
  expected.LockTable = lockAddress;
  expected.RomFlags = 0x1A;
  expected.RomInfoEbx = 0x00EB0001;
  // Comparing whole records as bytes also covers the fields not named above, which must keep their
  // default values.
  EXPECT_EQ(device.requests[0].input, BytesOf(expected));
  EXPECT_NE(paramsAddress, 0u);
  // Order matters, as the driver reads the block by position: image, ROM data address, lock table,
  // address of the F-segment field, EBX and a closing zero.
  EXPECT_EQ(params, (std::vector<uint32_t>{imageAddress, 0x0DA7A000, lockAddress, fSegmentAddress, 0x00EB0001, 0}));
  // The block is lent for the request only.
  EXPECT_EQ(platform::ResolveDriverAddress(paramsAddress, 24), nullptr);
  EXPECT_EQ(platform::DriverAddressOf(&RomInfo), 0u);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ProgramRequestTest, LegacyRecordAndParameters) {
  Use9x();
  ProgramFlags = flags::kLoadDefaultCmos;
  FakeFlashDevice device(kLegacyDevicePath);
  AnswerLegacy(device, 0, 0);
  ASSERT_TRUE(OpenFlashDevice());
  ASSERT_TRUE(ProgramFlashROM());
  ASSERT_EQ(device.requests.size(), 1u);
  EXPECT_EQ(device.requests[0].code, IOCTL_VXD_PROGRAM_ROM);
  EXPECT_EQ(device.requests[0].outputSize, 40u);

  const uint32_t imageAddress = platform::DriverAddressOf(image.Bytes());
  ASSERT_NE(lockAddress, 0u);
  ASSERT_NE(fSegmentAddress, 0u);
  EXPECT_TRUE(lockTableWhole);
  // Neither the image address nor a length is expected in this record; the image reaches the
  // virtual device only as the first word of the parameter block.
  LegacyProgramRequest expected;
  expected.Eax = 0x9616;
  expected.Ebx = 1;
  // Bit 1 for the CMOS defaults plus bit 0 because kKeepBootBlock is not set.
  expected.Ecx = 3;
  expected.Edx = 0;
  expected.Esi = paramsAddress;
  expected.ProgramModule = platform::DriverAddressOf(romCopy.Bytes() + kRomModuleOffset);
  expected.LockTable = lockAddress;
  EXPECT_EQ(device.requests[0].input, BytesOf(expected));
  // Same order as on NT but without the EBX word, so the closing zero is the fifth word.
  EXPECT_EQ(params, (std::vector<uint32_t>{imageAddress, 0x0DA7A000, lockAddress, fSegmentAddress, 0}));
  EXPECT_FALSE(paramsLongerThanLent);  // five words, not six
}

TEST_F(ProgramRequestTest, NtResultsAndMessagesInEveryMode) {
  struct Case {
    std::string name;
    std::function<void(ProgramRequestTest&, FakeFlashDevice&)> arrange;
    bool result;
    std::vector<std::string> messages;
  };
  // The number in the message is AH and not the status: a status of 0xFFFFFFFF with AH 0 shows
  // 0x0. AH alone is enough to fail, as 0x86 with status 0 shows. A failed device call shows only
  // its own error, with no second message after it.
  const std::vector<Case> cases = {
      {"success", [](ProgramRequestTest& t, FakeFlashDevice& d) { t.AnswerNt(d, 0, 0); }, true, {}},
      {"not supported", [](ProgramRequestTest& t, FakeFlashDevice& d) { t.AnswerNt(d, 0xFFFFFFFF, 0); }, false,
       {"Write ROM: Function not supported, Status: 0x0"}},
      {"AH non-zero", [](ProgramRequestTest& t, FakeFlashDevice& d) { t.AnswerNt(d, 0, 0x86); }, false,
       {"Write ROM: Function not supported, Status: 0x86"}},
      {"device call fails", [](ProgramRequestTest&, FakeFlashDevice& d) { d.FailAll(31); }, false,
       {"Program Flash ROM: DeviceIoControl failed, Error: 31"}},
  };
  for (const Case& c : cases) {
    // The second pass sets silent and remote together and expects the very same boxes, so these
    // messages are not suppressed in unattended runs.
    for (int unattended = 0; unattended < 2; ++unattended) {
      SCOPED_TRACE(c.name + (unattended ? " (silent, remote)" : ""));
      boxes.boxes.clear();
      RunOptions.silent = RunOptions.remote = unattended;
      FakeFlashDevice device;
      c.arrange(*this, device);
      ASSERT_TRUE(OpenFlashDevice());
      EXPECT_EQ(ProgramFlashROM(), c.result);
      EXPECT_EQ(Texts(), c.messages);
      for (const auto& box : boxes.boxes) {
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.style, platform::MB_OK);
      }
      CloseFlashDevice();
    }
  }
}

TEST_F(ProgramRequestTest, LegacyResultsShowNothing) {
  Use9x();
  struct Case {
    std::string name;
    std::function<void(ProgramRequestTest&, FakeFlashDevice&)> arrange;
    bool result;
  };
  // Either the failure word or a non-zero AH is enough for false. The same kinds of failure show a
  // message on NT.
  const std::vector<Case> cases = {
      {"success", [](ProgramRequestTest& t, FakeFlashDevice& d) { t.AnswerLegacy(d, 0, 0); }, true},
      {"failure word", [](ProgramRequestTest& t, FakeFlashDevice& d) { t.AnswerLegacy(d, 1, 0); }, false},
      {"AH non-zero", [](ProgramRequestTest& t, FakeFlashDevice& d) { t.AnswerLegacy(d, 0, 0x86); }, false},
      {"device call fails", [](ProgramRequestTest&, FakeFlashDevice& d) { d.FailAll(31); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFlashDevice device(kLegacyDevicePath);
    c.arrange(*this, device);
    ASSERT_TRUE(OpenFlashDevice());
    EXPECT_EQ(ProgramFlashROM(), c.result);
    // One request in the failing cases too: programming is not tried a second time.
    EXPECT_EQ(device.requests.size(), 1u);
    CloseFlashDevice();
  }
  // The boxes are not cleared between cases, so this one check covers them all.
  EXPECT_TRUE(boxes.boxes.empty());
}

// Each case spoils one thing in an otherwise valid arrangement. Trouble with the image or its size
// is refused without a message, while an unreachable module gives the same message as a missing
// one.
TEST_F(ProgramRequestTest, RefusesWhatTheDriverCannotReachWhole) {
  struct Case {
    std::string name;
    std::function<void(ProgramRequestTest&)> arrange;
    bool sent;
    std::vector<std::string> messages;
  };
  // Static storage keeps 128 KiB off the stack and lets the captureless lambdas below use the
  // arrays.
  static uint8_t unlentImage[kRomSize];
  static uint8_t unlentModule[16];
  // The size rule is tested on both sides of its limit: an image of exactly RomInfo.size bytes is
  // sent, one byte fewer is not. In the last case only two bytes remain between the module's start
  // and the end of its buffer, too few for the tag.
  const std::vector<Case> cases = {
      {"exactly RomInfo.size bytes", [](ProgramRequestTest&) { ImageRecord.size = kRomSize; }, true, {}},
      {"one byte fewer", [](ProgramRequestTest&) { ImageRecord.size = kRomSize - 1; }, false, {}},
      {"no image", [](ProgramRequestTest&) { ImageRecord.data = nullptr; }, false, {}},
      {"RomInfo.size 0", [](ProgramRequestTest&) { RomInfo.size = 0; }, false, {}},
      {"image outside the lent buffers",
       [](ProgramRequestTest&) {
         ImageRecord.data = unlentImage;
         // The old module pointer still leads into the lent image buffer, so it is cleared along
         // with the move to the unlent image.
         ImageRecord.flashModule = nullptr;
       },
       false, {}},
      {"image reaching past its buffer",
       [](ProgramRequestTest& t) {
         // Starts one byte too late: kRomSize bytes from here end one byte past the buffer,
         // although the start itself is lent.
         ImageRecord.data = t.image.Bytes() + t.image.Length() - kRomSize + 1;
         ImageRecord.size = kRomSize;
       },
       false, {}},
      {"module outside the lent buffers", [](ProgramRequestTest&) { RomInfo.flashModule = unlentModule; }, false,
       {"Program ROM: BIOS Program Module Not Found !"}},
      {"module tag cut by the end of its buffer",
       [](ProgramRequestTest& t) { RomInfo.flashModule = t.romCopy.Bytes() + kRomSize - 2; }, false,
       {"Program ROM: BIOS Program Module Not Found !"}},
  };
  for (bool nt : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (nt ? " (NT)" : " (9x)"));
      // Each case changes pointers and sizes, so everything is rebuilt before the next one; this
      // also clears the boxes.
      Arrange();
      nt ? UseNt() : Use9x();
      c.arrange(*this);
      FakeFlashDevice device(nt ? kNtDevicePath : kLegacyDevicePath);
      // The device would answer with success, so a false result can only come from the refusal
      // before sending.
      nt ? AnswerNt(device, 0, 0) : AnswerLegacy(device, 0, 0);
      ASSERT_TRUE(OpenFlashDevice());
      EXPECT_EQ(ProgramFlashROM(), c.sent);
      EXPECT_EQ(device.requests.size(), c.sent ? 1u : 0u);
      EXPECT_EQ(Texts(), c.messages);
      CloseFlashDevice();
    }
  }
}

}  // namespace
}  // namespace zentrel::firmware_testing
