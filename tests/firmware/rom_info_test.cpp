// The ROM description and the ROM read: the firmware's answer on both platforms, the
// settings that stand in for it (forceReadIni, and the RUNNEWMODULE fallback), and the
// read into a buffer lent to the driver.
#include "firmware/rom_info.h"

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

// The F segment answered by GetROMInfo_Pre. It differs from the fSegmentWritten value below, so a
// test can tell which of the two ended up in RomInfo.
constexpr uint32_t kFSegment = 0x000F0000;
// Lies above 2 GiB and so doesn't fit a signed 32-bit number; the settings cases write the same
// address as 4293918720.
constexpr uint32_t kRomAddress = 0xFFF00000;

// A firmware that describes a 16-block ROM: it writes the lock-bit table through ESI,
// the F-segment address and the type text through the block at EDI, as a real one does.
struct DescribingFirmware {
  // On NT this is copied into Status as it stands; on 9x any non-zero value becomes a failure word
  // of 1.
  uint32_t status = 0;
  uint8_t ah = 0;
  uint8_t blocks = 16;
  uint8_t dl = 0x0A;
  uint32_t ebx = 0x5150;
  // When false, the answer consists of registers alone and nothing is written to memory.
  bool writeTargets = true;
  uint32_t fSegmentWritten = 0x12340000;

  // EDI is used in both directions: it comes in as the address of the targets block and goes out
  // as the ROM's address, so the block has to be followed before EDI is overwritten at the end.
  void Describe(uint32_t& eax, uint32_t& ecx, uint32_t& edx, uint32_t& ebx_, uint32_t& edi, uint32_t esi) const {
    if (writeTargets) {
      // Requires the full table of 65 entries to be reachable, even though only the first 'blocks'
      // entries are written.
      if (auto* locks = static_cast<uint32_t*>(platform::ResolveDriverAddress(esi, 65 * 4))) {
        for (uint32_t i = 0; i < blocks; ++i) locks[i] = 0xFFB00002 + i * 0x10000;
      }
      // Follows the chain of driver addresses: the first target is the F-segment field, the second
      // is a two-word block whose first word leads to the 27-byte type text. An address that does
      // not resolve is skipped, so the test fails on the missing value and not on a null pointer.
      if (auto* targets = static_cast<uint32_t*>(platform::ResolveDriverAddress(edi, 12))) {
        if (auto* fseg = static_cast<uint32_t*>(platform::ResolveDriverAddress(targets[0], 4))) *fseg = fSegmentWritten;
        if (auto* block = static_cast<uint32_t*>(platform::ResolveDriverAddress(targets[1], 8))) {
          if (auto* text = static_cast<char*>(platform::ResolveDriverAddress(block[0], 27))) {
            std::strcpy(text, "SST 49LF008A");
          }
        }
      }
    }
    // Replaces AH only: 0x9616 becomes 0x0016 on success and 0x8616 with AH 0x86.
    eax = (eax & 0xFFFF00FFu) | (static_cast<uint32_t>(ah) << 8);
    // The upper bits are deliberately noisy: 16 blocks are sent as 0xAB10, so code that used more
    // than CL would compute a wrong size.
    ecx = 0xAB00u | blocks;  // CL only
    edx = 0x7700u | dl;      // DL only
    ebx_ = ebx;
    edi = kRomAddress;
  }

  void Nt(FakeFlashDevice& device) const {
    // Captures a copy of the whole struct, because the responder runs later; a temporary such as
    // DescribingFirmware() is gone by then.
    device.AnswerNt([f = *this](uint32_t code, DriverRequest& r) {
      if (code != IOCTL_FLASH_FIRMWARE_CALL) return;
      if (r.Eax == 0) {  // GetROMInfo_Pre
        r.FSegment = kFSegment;
        return;
      }
      r.Status = f.status;
      f.Describe(r.Eax, r.Ecx, r.Edx, r.Ebx, r.Edi, r.Esi);
    });
  }

  void Legacy(FakeFlashDevice& device) const {
    device.SetResponder([f = *this](const RecordedRequest& request) {
      DeviceAnswer answer{true, 0, request.input};
      if (request.code == IOCTL_VXD_MAP_PHYSICAL) {
        LegacyMapRequest map = DecodeRecord<LegacyMapRequest>(request.input.data());
        // A mapped address unlike fSegmentWritten, so the 9x test can see that the firmware's
        // value replaces it.
        map.LinearAddress = 0x3000F000;
        answer.output = BytesOf(map);
      } else if (request.code == IOCTL_VXD_FIRMWARE_CALL) {
        LegacyRegisters r = DecodeRecord<LegacyRegisters>(request.input.data());
        r.Failure = f.status == 0 ? 0 : 1;
        f.Describe(r.Eax, r.Ecx, r.Edx, r.Ebx, r.Edi, r.Esi);
        answer.output = BytesOf(r);
      }
      return answer;
    });
  }
};

class RomInfoTest : public FirmwareTest {
 protected:
  // Fills the text and the lock table with recognisable values, so a test can tell a cleared field
  // from an untouched one. The text is left without a terminator, so it reads as a proper string
  // only if GetROMInfo or the firmware writes to it.
  void FillGarbage() {
    std::memset(RomInfo.romTypeText, 'x', sizeof RomInfo.romTypeText);
    for (uint32_t& entry : RomInfo.lockBitTable) entry = 0xEEEEEEEE;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes) texts.push_back(box.caption + ": " + box.text);
    return texts;
  }
};

TEST_F(RomInfoTest, NtDescriptionFromTheFirmware) {
  FakeFlashDevice device;
  DescribingFirmware firmware;
  firmware.Nt(device);
  ASSERT_TRUE(OpenFlashDevice());
  FillGarbage();
  ASSERT_TRUE(GetROMInfo(RomInfo));

  // Exactly two requests, in this order: the second one carries the F segment that the first one
  // returned.
  ASSERT_EQ(device.requests.size(), 2u);
  // GetROMInfo_Pre: nothing but FSegment = 0xFFFFFFFF.
  DriverRequest pre;
  pre.FSegment = 0xFFFFFFFF;
  EXPECT_EQ(device.requests[0].code, IOCTL_FLASH_FIRMWARE_CALL);
  EXPECT_EQ(device.requests[0].input, BytesOf(pre));
  // GetROMInfo: EAX 0x9616, EBX 0, ESI the lock-bit table, EDI the targets block, the
  // F segment of the first answer.
  const DriverRequest info = device.NtRequest(1);
  EXPECT_EQ(info.Eax, 0x9616u);
  EXPECT_EQ(info.Ebx, 0u);
  EXPECT_EQ(info.FSegment, kFSegment);
  EXPECT_EQ(info.Ecx, 0u);
  EXPECT_EQ(info.Edx, 0u);
  EXPECT_NE(info.Esi, 0u);
  // Every other field zero.
  DriverRequest rest = info;
  // Blanks the fields that are meant to be set; what remains must equal a default record.
  rest.Eax = rest.Esi = rest.Edi = rest.FSegment = 0;
  EXPECT_EQ(BytesOf(rest), BytesOf(DriverRequest{}));

  EXPECT_EQ(RomInfo.physicalAddress, kRomAddress);
  // CL of 0xAB10 is 16 blocks of 64 KiB, 1048576 bytes.
  EXPECT_EQ(RomInfo.size, 16u * 65536);
  EXPECT_EQ(RomInfo.flags, 0x0Au);
  EXPECT_EQ(RomInfo.romInfoEbx, 0x5150u);
  // Written by the firmware through the targets block, replacing the F segment that GetROMInfo_Pre
  // had returned.
  EXPECT_EQ(RomInfo.fSegmentAddress, firmware.fSegmentWritten);
  EXPECT_STREQ(RomInfo.romTypeText, "SST 49LF008A");
  EXPECT_EQ(RomInfo.lockBitTable[0], 0xFFB00002u);
  EXPECT_EQ(RomInfo.lockBitTable[15], 0xFFB00002u + 15 * 0x10000);
  // The first entry after the 16 described blocks keeps its garbage, so the table is not cleared
  // beforehand.
  EXPECT_EQ(RomInfo.lockBitTable[16], 0xEEEEEEEEu);
  EXPECT_EQ(RunStatus & status::kRomInfoFromSettings, 0u);
  EXPECT_TRUE(boxes.boxes.empty());
  // The record was lent for the request only.
  EXPECT_EQ(platform::DriverAddressOf(&RomInfo), 0u);
}

TEST_F(RomInfoTest, TargetsBlockIsLentOnlyForTheRequest) {
  FakeFlashDevice device;
  uint32_t targetsAddress = 0;
  uint32_t words[3] = {};
  uint32_t block[2] = {};
  uint32_t fSegmentAddress = 0;
  uint32_t textAddress = 0;
  uint32_t lockAddress = 0;
  // Runs while the request is under way, the only time RomInfo and the targets block have driver
  // addresses. Everything is copied into locals here and compared after the call; resolving the
  // block later gives null, as the last check shows.
  device.AnswerNt([&](uint32_t, DriverRequest& r) {
    if (r.Eax == 0) return;
    fSegmentAddress = platform::DriverAddressOf(&RomInfo.fSegmentAddress);
    textAddress = platform::DriverAddressOf(RomInfo.romTypeText);
    lockAddress = platform::DriverAddressOf(RomInfo.lockBitTable);
    targetsAddress = r.Edi;
    EXPECT_EQ(r.Esi, lockAddress);
    EXPECT_EQ(platform::ResolveDriverAddress(r.Esi, 65 * 4), RomInfo.lockBitTable);
    auto* targets = static_cast<uint32_t*>(platform::ResolveDriverAddress(r.Edi, 12));
    ASSERT_NE(targets, nullptr);
    std::memcpy(words, targets, sizeof words);
    auto* inner = static_cast<uint32_t*>(platform::ResolveDriverAddress(targets[1], 8));
    ASSERT_NE(inner, nullptr);
    std::memcpy(block, inner, sizeof block);
    // Leaves AH at 0, so the call counts as successful.
    r.Eax = 0x16;
  });
  ASSERT_TRUE(OpenFlashDevice());
  ASSERT_TRUE(GetROMInfo(RomInfo));
  ASSERT_NE(fSegmentAddress, 0u);
  ASSERT_NE(textAddress, 0u);
  EXPECT_EQ(words[0], fSegmentAddress);
  EXPECT_EQ(words[2], 0u);
  EXPECT_EQ(block[0], textAddress);
  EXPECT_EQ(block[1], 0u);
  ASSERT_NE(targetsAddress, 0u);
  EXPECT_EQ(platform::ResolveDriverAddress(targetsAddress, 12), nullptr);
}

TEST_F(RomInfoTest, ForceReadIniTakesTheSettingsFile) {
  struct Case {
    std::string name;
    std::string lines;
    bool ok;
    uint32_t physicalAddress;
    uint32_t size;
    uint32_t flags;
    std::vector<uint32_t> locks;  // the first entries; the next one keeps its old value
  };
  // ROMSIZE counts 64 KiB blocks and may be 0 to 65, the length of the lock table. Numbers wrap to
  // 32 bits: 4294443008 and -524288 both become 0xFFF80000. Text follows atoi, so "  +12abc" is 12
  // and "x5" is 0. With LOCKBITADDRESS, entry i is the base plus i * 65536: 4290772994 gives
  // 0xFFC00002, then 0xFFC10002.
  const std::vector<Case> cases = {
      {"16 blocks", "ROMMAPING=4293918720\r\nROMSIZE=16\r\nFLAG=8\r\n", true, 0xFFF00000, 1048576, 8, {}},
      {"ROMSIZE missing", "ROMMAPING=1\r\n", true, 1, 0, 0, {}},
      {"address above 2 GiB wraps", "ROMMAPING=4294443008\r\nROMSIZE=8\r\n", true, 0xFFF80000, 524288, 0, {}},
      {"negative address wraps", "ROMMAPING=-524288\r\n", true, 0xFFF80000, 0, 0, {}},
      {"atoi rules", "ROMMAPING=  +12abc\r\nFLAG=x5\r\n", true, 12, 0, 0, {}},
      {"lock bits from 0", "ROMSIZE=4\r\nLOCKBITADDRESS=0\r\n", true, 0, 262144, 0, {0, 65536, 131072, 196608}},
      {"lock bits from a base", "ROMSIZE=2\r\nLOCKBITADDRESS=4290772994\r\n", true, 0, 131072, 0,
       {0xFFC00002, 0xFFC10002}},
      {"65 blocks fill the table", "ROMSIZE=65\r\n", true, 0, 65 * 65536, 0, {}},
      {"66 blocks are refused", "ROMSIZE=66\r\nROMMAPING=7\r\n", false, 0, 0, 0, {}},
      {"a negative size is refused", "ROMSIZE=-1\r\n", false, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRunState();
    RunOptions.forceReadIni = 1;
    RunOptions.settingsPath = WriteFile("beside-the-program.ini", "[CONFIGURATION]\r\n" + c.lines);
    // The current directory's file is not the one read here.
    WriteCurrentSettings("ROMSIZE=3\r\nROMMAPING=3\r\nRUNNEWMODULE=1\r\n");
    FakeFlashDevice device;
    // This firmware could describe the ROM perfectly well, so only the request count below shows
    // that it was not asked.
    DescribingFirmware().Nt(device);
    ASSERT_TRUE(OpenFlashDevice());
    FillGarbage();
    EXPECT_EQ(GetROMInfo(RomInfo), c.ok);
    // Only GetROMInfo_Pre was sent.
    ASSERT_EQ(device.requests.size(), 1u);
    EXPECT_EQ(device.NtRequest(0).FSegment, 0xFFFFFFFFu);
    // Comes from GetROMInfo_Pre, which is sent even when the settings supply everything else, and
    // is kept when the settings are refused.
    EXPECT_EQ(RomInfo.fSegmentAddress, kFSegment);
    // The type text is emptied in both outcomes, since the settings have none to offer.
    EXPECT_EQ(RomInfo.romTypeText[0], '\0');
    if (c.ok) {
      EXPECT_EQ(RomInfo.physicalAddress, c.physicalAddress);
      EXPECT_EQ(RomInfo.size, c.size);
      EXPECT_EQ(RomInfo.flags, c.flags);
      EXPECT_EQ(RunStatus, status::kRomInfoFromSettings);
      for (size_t i = 0; i < c.locks.size(); ++i) EXPECT_EQ(RomInfo.lockBitTable[i], c.locks[i]) << i;
      const uint32_t blocks = c.size / 65536;
      // With 65 blocks there is no entry after the last one, and reading index 65 would run past
      // the table.
      if (blocks < 65) {
        EXPECT_EQ(RomInfo.lockBitTable[blocks], 0xEEEEEEEEu);
      }
    } else {
      // ROMMAPING was 7 in the 66-block case, so a refused size must leave no half-filled
      // description.
      EXPECT_EQ(RomInfo.physicalAddress, 0u);
      EXPECT_EQ(RomInfo.size, 0u);
      EXPECT_EQ(RunStatus, 0u);
      EXPECT_EQ(RomInfo.lockBitTable[0], 0xEEEEEEEEu);
    }
    EXPECT_TRUE(boxes.boxes.empty());
    CloseFlashDevice();
  }
}

struct FallbackCase {
  std::string name;
  std::string runNewModule;  // the line as written, empty for none
  bool fallback;
};

// The value is compared as text after its quotes are removed: "1" in quotes counts, while " 1" and
// 01 do not, although both would be 1 as numbers.
const std::vector<FallbackCase> kFallbackCases = {
    {"exactly 1", "RUNNEWMODULE=1\r\n", true},
    {"quoted 1", "RUNNEWMODULE=\"1\"\r\n", true},
    {"blank before 1", "RUNNEWMODULE=\" 1\"\r\n", false},
    {"01", "RUNNEWMODULE=01\r\n", false},
    {"0", "RUNNEWMODULE=0\r\n", false},
    {"missing", "", false},
};

// How the firmware fails to describe the ROM.
struct FirmwareFailure {
  std::string name;
  std::function<void(FakeFlashDevice&)> arrange;
  // What the user sees when RUNNEWMODULE does not permit the fallback.
  std::vector<std::string> messagesWithoutFallback;
};

std::vector<FirmwareFailure> NtFailures() {
  return {
      {"not supported",
       [](FakeFlashDevice& d) {
         // A local is enough, because Nt copies it into the responder.
         DescribingFirmware f;
         f.status = 0xFFFFFFFF;
         f.ah = 0x86;
         f.Nt(d);
       },
       {"GetROMInfo: Function not supported, Status: 0x86"}},
      {"AH non-zero with a valid status",
       [](FakeFlashDevice& d) {
         DescribingFirmware f;
         // The status stays 0, so AH alone has to mark the failure; the message prints it as 0x1.
         f.ah = 0x01;
         f.Nt(d);
       },
       {"GetROMInfo: Function not supported, Status: 0x1"}},
      {"device call failed",
       [](FakeFlashDevice& d) {
         // Uses the raw responder, because here one request must succeed and the next one fail as
         // a device call.
         d.SetResponder([](const RecordedRequest& request) {
           DriverRequest r = DecodeRecord<DriverRequest>(request.input.data());
           if (r.Eax == 0) return DeviceAnswer{true, 0, BytesOf(r)};  // GetROMInfo_Pre answers
           return DeviceAnswer{false, 21, {}};
         });
       },
       {"GetROMInfo: DeviceIoControl failed, Error: 21"}},
  };
}

TEST_F(RomInfoTest, NtFallbackThroughRunNewModule) {
  for (const FirmwareFailure& failure : NtFailures()) {
    for (const FallbackCase& c : kFallbackCases) {
      SCOPED_TRACE(failure.name + ", RUNNEWMODULE " + c.name);
      ResetRunState();
      boxes.boxes.clear();
      WriteCurrentSettings(c.runNewModule + "ROMMAPING=4293918720\r\nROMSIZE=16\r\nFLAG=16\r\nLOCKBITADDRESS=5\r\n");
      FakeFlashDevice device;
      failure.arrange(device);
      ASSERT_TRUE(OpenFlashDevice());
      FillGarbage();
      EXPECT_EQ(GetROMInfo(RomInfo), c.fallback);
      // The firmware is asked first in each case; the settings are consulted only after it has
      // failed.
      ASSERT_EQ(device.requests.size(), 2u);
      std::vector<std::string> expected;
      // The channel shows this message as soon as the call fails, before the fallback is
      // considered, so it appears even when the fallback succeeds. The "not supported" message
      // appears only when there is no fallback.
      if (failure.name == "device call failed") expected.push_back("GetROMInfo: DeviceIoControl failed, Error: 21");
      if (c.fallback) {
        EXPECT_EQ(RomInfo.physicalAddress, 0xFFF00000u);
        EXPECT_EQ(RomInfo.size, 1048576u);
        EXPECT_EQ(RomInfo.flags, 16u);
        EXPECT_EQ(RunStatus, status::kRomInfoFromSettings);
        // The firmware answered 0x5150 in two of the three failures; a value from a failed answer
        // must not be kept.
        EXPECT_EQ(RomInfo.romInfoEbx, 0u);
        // The table stays as the firmware left it: LOCKBITADDRESS is not read here.
        EXPECT_EQ(RomInfo.lockBitTable[20], 0xEEEEEEEEu);
        EXPECT_EQ(Texts(), expected);
      } else {
        EXPECT_EQ(RunStatus, 0u);
        EXPECT_EQ(Texts(), failure.messagesWithoutFallback);
      }
      CloseFlashDevice();
    }
  }
}

// The settings would permit the fallback here, but it covers only a failure of the second request.
// When GetROMInfo_Pre fails, the description ends with its own message and no further request.
TEST_F(RomInfoTest, NtPreRequestFailureEndsTheDescription) {
  WriteCurrentSettings("RUNNEWMODULE=1\r\nROMSIZE=16\r\n");
  FakeFlashDevice device;
  device.FailAll(31);
  ASSERT_TRUE(OpenFlashDevice());
  EXPECT_FALSE(GetROMInfo(RomInfo));
  EXPECT_EQ(device.requests.size(), 1u);
  EXPECT_EQ(Texts(), std::vector<std::string>{"GetROMInfo_Pre: DeviceIoControl failed, Error: 31"});
  EXPECT_EQ(RunStatus, 0u);
}

TEST_F(RomInfoTest, LegacyDescription) {
  Use9x();
  FakeFlashDevice device(kLegacyDevicePath);
  DescribingFirmware firmware;
  firmware.Legacy(device);
  ASSERT_TRUE(OpenFlashDevice());
  FillGarbage();
  ASSERT_TRUE(GetROMInfo(RomInfo));

  ASSERT_EQ(device.requests.size(), 2u);
  EXPECT_EQ(device.requests[0].code, IOCTL_VXD_MAP_PHYSICAL);
  LegacyMapRequest map;
  // The 9x path has no GetROMInfo_Pre; it maps the F segment instead and then makes the same
  // firmware call.
  map.PhysAddress = 0xF0000;
  map.Length = 0xFFFF;
  EXPECT_EQ(device.requests[0].input, BytesOf(map));
  EXPECT_EQ(device.requests[1].code, IOCTL_VXD_FIRMWARE_CALL);
  const LegacyRegisters sent = DecodeRecord<LegacyRegisters>(device.requests[1].input.data());
  EXPECT_EQ(sent.Eax, 0x9616u);
  EXPECT_EQ(sent.Ebx, 0u);
  // Only checked for being non-zero; that they lead to the right places follows from the table, F
  // segment and text the firmware writes through them.
  EXPECT_NE(sent.Esi, 0u);
  EXPECT_NE(sent.Edi, 0u);
  EXPECT_EQ(RomInfo.lockBitTable[0], 0xFFB00002u);  // written through ESI

  EXPECT_EQ(RomInfo.physicalAddress, kRomAddress);
  EXPECT_EQ(RomInfo.size, 1048576u);
  EXPECT_EQ(RomInfo.flags, 0x0Au);
  EXPECT_EQ(RomInfo.romInfoEbx, 0u);  // the 9x path does not keep EBX
  // The firmware wrote the F segment over the mapped address.
  EXPECT_EQ(RomInfo.fSegmentAddress, firmware.fSegmentWritten);
  EXPECT_STREQ(RomInfo.romTypeText, "SST 49LF008A");
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(RomInfoTest, LegacyFallbackShowsNothing) {
  Use9x();
  for (const FallbackCase& c : kFallbackCases) {
    // Each of the two failure signs is tried alone: the failure word with AH 0, then AH 0x86 with
    // a failure word of 0.
    for (bool failureWord : {true, false}) {
      SCOPED_TRACE(c.name + (failureWord ? ", failure word" : ", AH non-zero"));
      ResetRunState();
      WriteCurrentSettings(c.runNewModule + "ROMMAPING=4293918720\r\nROMSIZE=16\r\nFLAG=16\r\n");
      FakeFlashDevice device(kLegacyDevicePath);
      DescribingFirmware firmware;
      // With no text written by the firmware, the empty romTypeText checked below must have been
      // cleared by GetROMInfo itself.
      firmware.writeTargets = false;
      if (failureWord) {
        firmware.status = 1;
      } else {
        firmware.ah = 0x86;
      }
      firmware.Legacy(device);
      ASSERT_TRUE(OpenFlashDevice());
      FillGarbage();
      EXPECT_EQ(GetROMInfo(RomInfo), c.fallback);
      if (c.fallback) {
        EXPECT_EQ(RomInfo.size, 1048576u);
        // The firmware's DL says 0x0A, so 16 can only have come from the settings' FLAG line.
        EXPECT_EQ(RomInfo.flags, 16u);
        EXPECT_EQ(RunStatus, status::kRomInfoFromSettings);
        EXPECT_EQ(RomInfo.romTypeText[0], '\0');
      } else {
        EXPECT_EQ(RunStatus, 0u);
      }
      EXPECT_TRUE(boxes.boxes.empty());
      CloseFlashDevice();
    }
  }
}

TEST_F(RomInfoTest, NtRomRead) {
  platform::DriverBuffer destination(4096);
  ASSERT_NE(destination.Bytes(), nullptr);
  FakeFlashDevice device;
  device.AnswerNt([](uint32_t code, DriverRequest& r) {
    if (code != IOCTL_FLASH_READ_ROM) return;
    // Resolves the destination for the full length, so a buffer that is not lent or is too short
    // stays unwritten and the byte checks below fail.
    auto* out = static_cast<uint8_t*>(platform::ResolveDriverAddress(r.DestBuffer, r.Length));
    if (out) std::memset(out, 0x5A, r.Length);
    // The read reports an address in EBX, which GetROMData keeps as RomInfo.romDataAddress.
    r.Ebx = 0xC0DE0000;
  });
  ASSERT_TRUE(OpenFlashDevice());
  ASSERT_TRUE(GetROMData(0xFFFFF000, 4096, destination.Bytes()));
  ASSERT_EQ(device.requests.size(), 1u);
  DriverRequest expected;
  expected.PhysAddress = 0xFFFFF000;
  expected.DestBuffer = platform::DriverAddressOf(destination.Bytes());
  expected.Length = 4096;
  EXPECT_EQ(device.requests[0].code, IOCTL_FLASH_READ_ROM);
  EXPECT_EQ(device.requests[0].input, BytesOf(expected));
  EXPECT_EQ(RomInfo.romDataAddress, 0xC0DE0000u);
  EXPECT_EQ(destination.Bytes()[0], 0x5A);
  // The last byte shows that the whole length was filled.
  EXPECT_EQ(destination.Bytes()[4095], 0x5A);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(RomInfoTest, NtRomReadFailures) {
  platform::DriverBuffer destination(64);
  ASSERT_NE(destination.Bytes(), nullptr);
  {
    FakeFlashDevice device;
    // AH is 0x86 and EBX is 9, yet neither may surface: the message prints 0 and romDataAddress
    // stays 0.
    device.AnswerNt([](uint32_t, DriverRequest& r) { r.Status = 0xFFFFFFFF; r.Eax = 0x8600; r.Ebx = 9; });
    ASSERT_TRUE(OpenFlashDevice());
    EXPECT_FALSE(GetROMData(0, 64, destination.Bytes()));
    // The status shown is always 0.
    EXPECT_EQ(Texts(), std::vector<std::string>{"GetROMData: Function not supported, Status: 0x0"});
    EXPECT_EQ(RomInfo.romDataAddress, 0u);
    CloseFlashDevice();
  }
  boxes.boxes.clear();
  {
    FakeFlashDevice device;
    device.FailAll(1);
    ASSERT_TRUE(OpenFlashDevice());
    EXPECT_FALSE(GetROMData(0, 64, destination.Bytes()));
    EXPECT_EQ(Texts(), std::vector<std::string>{"GetROMData: DeviceIoControl failed, Error: 1"});
    CloseFlashDevice();
  }
  boxes.boxes.clear();
  {
    // A destination the driver was not lent, or too short for the length, is never sent.
    FakeFlashDevice device;
    ASSERT_TRUE(OpenFlashDevice());
    uint8_t unlent[64];
    EXPECT_FALSE(GetROMData(0, 64, unlent));
    // One byte more than the 64 that were lent.
    EXPECT_FALSE(GetROMData(0, 65, destination.Bytes()));
    EXPECT_TRUE(device.requests.empty());
    EXPECT_TRUE(boxes.boxes.empty());
  }
}

TEST_F(RomInfoTest, LegacyRomReadCopiesFromTheMapping) {
  Use9x();
  std::vector<uint8_t> physical(8192);
  // A pattern that changes from byte to byte and repeats every 256, so a copy shifted by a few
  // bytes would not match.
  for (size_t i = 0; i < physical.size(); ++i) physical[i] = static_cast<uint8_t>(i * 7);
  // Registers ordinary memory with the driver address table, so the address the fake device
  // returns can be resolved like a real mapping.
  const uint32_t linear = platform::RegisterDriverBuffer(physical.data(), physical.size());
  ASSERT_NE(linear, 0u);
  uint32_t mappedLength = 0;
  FakeFlashDevice device(kLegacyDevicePath);
  device.SetResponder([&](const RecordedRequest& request) {
    LegacyMapRequest map = DecodeRecord<LegacyMapRequest>(request.input.data());
    mappedLength = map.Length;
    map.LinearAddress = linear;
    return DeviceAnswer{true, 0, BytesOf(map)};
  });
  ASSERT_TRUE(OpenFlashDevice());
  // A plain vector will do on 9x: the program copies from the mapping itself, so the destination
  // needs no driver address.
  std::vector<uint8_t> destination(8192);
  ASSERT_TRUE(GetROMData(0xFFFFE000, 8192, destination.data()));
  ASSERT_EQ(device.requests.size(), 1u);
  EXPECT_EQ(device.requests[0].code, IOCTL_VXD_MAP_PHYSICAL);
  EXPECT_EQ(DecodeRecord<LegacyMapRequest>(device.requests[0].input.data()).PhysAddress, 0xFFFFE000u);
  EXPECT_EQ(mappedLength, 8192u);
  EXPECT_EQ(destination, physical);
  EXPECT_EQ(RomInfo.romDataAddress, linear);

  // A mapping shorter than asked for is not read past its end.
  std::vector<uint8_t> longer(8193);
  // The fake device returns the same address for any length, but only 8192 bytes are registered
  // there, so a request for 8193 has to fail.
  EXPECT_FALSE(GetROMData(0xFFFFE000, 8193, longer.data()));
  // A failed map: false, and nothing shown.
  device.FailAll(31);
  EXPECT_FALSE(GetROMData(0xFFFFE000, 8192, destination.data()));
  EXPECT_TRUE(boxes.boxes.empty());
  // Must happen before the vector is destroyed, or the table would keep an address for freed
  // memory.
  platform::UnregisterDriverBuffer(physical.data());
}

}  // namespace
}  // namespace zentrel::firmware_testing
