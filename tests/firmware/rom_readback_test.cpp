// The read-back sequence against a scripted device: each row of its failure table with
// messages, ExitCode and RunStatus bits, the remote rule, and a whole read.
#include "firmware/rom_readback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "records/run_state.h"
#include "fake_flash_device.h"
#include "firmware/driver_visible.h"
#include "firmware/request_channel.h"
#include "firmware_fixture.h"
#include "records/bios_image.h"
#include "platform/device/driver_address.h"
#include "platform/win32api/message_box.h"

namespace zentrel::firmware_testing {
namespace {

constexpr unsigned kErrorStyle = platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST;

// A machine behind the fake device: a ROM of a few blocks at the top of the address
// space, a firmware that describes it, and the faults a row asks for.
struct ScriptedMachine {
  // The vector must not be reallocated once the 9x map request has registered it, because the lent
  // address refers to this storage.
  std::vector<uint8_t> rom;
  uint32_t base = 0;
  uint8_t flags = 0x0A;
  bool preFails = false;
  bool describeFails = false;  // Status 0xFFFFFFFF, AH 0x86
  bool readNotSupported = false;
  uint32_t readError = 0;      // the read's device call fails with this
  bool mapFails = false;       // 9x: the ROM's map request fails

  explicit ScriptedMachine(uint32_t blocks) : rom(blocks * 0x10000) {
    // i * 31 alone repeats every 256 bytes. Mixing in i >> 9, which steps every 512 bytes, makes a
    // copy taken from a nearby wrong offset differ from the ROM.
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
    // The subtraction needs 64 bits because the end of the address space does not fit in 32. Two
    // blocks give 0xFFFE0000.
    base = static_cast<uint32_t>(0x100000000ull - rom.size());
  }
  // The 9x map request may have registered these bytes, so the registration is withdrawn before
  // the vector releases them.
  ~ScriptedMachine() { platform::UnregisterDriverBuffer(rom.data()); }

  // Plays the NT driver by decoding the request, editing the record and sending it back. A
  // firmware call with Eax 0 is the preparatory one, and another Eax value asks for the
  // description. A failed answer carries the error number that the expected message repeats, such
  // as 31.
  DeviceAnswer Nt(const RecordedRequest& request) {
    DriverRequest r = DecodeRecord<DriverRequest>(request.input.data());
    if (request.code == IOCTL_FLASH_FIRMWARE_CALL && r.Eax == 0) {
      if (preFails) return {false, 31, {}};
      r.FSegment = 0xF0000;
    } else if (request.code == IOCTL_FLASH_FIRMWARE_CALL) {
      if (describeFails) {
        r.Status = 0xFFFFFFFF;
        r.Eax = 0x8600;
      } else {
        Describe(r.Eax, r.Ecx, r.Edx, r.Edi);
      }
    } else if (request.code == IOCTL_FLASH_READ_ROM) {
      if (readError) return {false, readError, {}};
      if (readNotSupported) {
        // Eax stays as the caller sent it, so the expected message reports status 0x0, where the
        // failed description, with AH set, reports 0x86.
        r.Status = 0xFFFFFFFF;
      } else {
        auto* out = static_cast<uint8_t*>(platform::ResolveDriverAddress(r.DestBuffer, r.Length));
        // An address below base would wrap to a huge offset, so the next line tests for that as
        // well. In 64 bits offset + Length cannot wrap: with two blocks, 0xFFFF0000 gives offset
        // 0x10000 and leaves room for 0x10000 bytes.
        const uint64_t offset = static_cast<uint64_t>(r.PhysAddress) - base;
        if (out == nullptr || r.PhysAddress < base || offset + r.Length > rom.size()) return {false, 87, {}};
        if (r.Length) std::memcpy(out, rom.data() + offset, r.Length);
        // A recognisable value that the whole-read test expects to find in RomInfo.romDataAddress.
        r.Ebx = 0x7E570000;
      }
    }
    return {true, 0, BytesOf(r)};
  }

  // Plays the 9x driver, where the ROM is mapped rather than copied by a read request. A code
  // other than the map request is answered as a register call, whatever its Eax.
  DeviceAnswer Legacy(const RecordedRequest& request) {
    if (request.code == IOCTL_VXD_MAP_PHYSICAL) {
      LegacyMapRequest map = DecodeRecord<LegacyMapRequest>(request.input.data());
      if (map.PhysAddress == 0xF0000) {
        map.LinearAddress = 0;  // no F segment to lend here; the firmware writes its own
      } else {
        if (mapFails) return {false, 31, {}};
        // Lends the ROM's own bytes, so on 9x RomInfo.romDataAddress is expected to equal this
        // address.
        map.LinearAddress = platform::RegisterDriverBuffer(rom.data(), rom.size());
      }
      return {true, 0, BytesOf(map)};
    }
    LegacyRegisters r = DecodeRecord<LegacyRegisters>(request.input.data());
    if (describeFails) {
      r.Failure = 1;
    } else {
      Describe(r.Eax, r.Ecx, r.Edx, r.Edi);
    }
    return {true, 0, BytesOf(r)};
  }

  // Writes the description into the caller's record through the references. Clearing bits 8 to 15
  // of eax sets AH to 0, the opposite of the 0x86 failure, and ecx counts 64 KiB blocks, so
  // 0x20000 bytes give 2.
  void Describe(uint32_t& eax, uint32_t& ecx, uint32_t& edx, uint32_t& edi) const {
    eax &= 0xFFFF00FFu;
    ecx = static_cast<uint32_t>(rom.size() / 0x10000);
    edx = flags;
    edi = base;
  }

  // The responder holds this pointer, so the machine must stay in place and outlive the device;
  // the tests declare it first for that reason. Faults are looked up at request time and can be
  // set after attaching.
  void Attach(FakeFlashDevice& device, bool nt) {
    if (nt) {
      device.SetResponder([this](const RecordedRequest& r) { return Nt(r); });
    } else {
      device.SetResponder([this](const RecordedRequest& r) { return Legacy(r); });
    }
  }
};

class RomReadbackTest : public FirmwareTest {
 public:
  // Joins caption and text, so one comparison covers the wording, number and order of the boxes.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes) texts.push_back(box.caption + ": " + box.text);
    return texts;
  }
  // True when the channel's handle is closed: a probe request then fails.
  bool DeviceClosed(FakeFlashDevice& device) {
    const size_t before = device.requests.size();
    const size_t shown = boxes.boxes.size();
    DriverRequest reply;
    // The probe uses the NT path and leaves that mode selected, so loops over both systems choose
    // theirs again on each pass.
    UseNt();
    const bool sent = SendFirmwareRequest(DriverRequest{}, &reply, "probe");
    // Drops any box the failed probe raised, so that it does not count as output of the sequence
    // under test.
    boxes.boxes.resize(shown);
    return !sent && device.requests.size() == before;
  }
  // Just the address matters: it gives the tests a distinct non-null handle to compare.
  int owner_ = 0;
  platform::WindowHandle Owner() const { return &owner_; }
};

struct FailureRow {
  std::string name;
  bool nt;
  std::function<void(ScriptedMachine&, RomReadbackTest&)> arrange;
  std::vector<std::string> messages;  // before the page's own box
  std::string pageBox;                // empty: none
  int exitCode;
  uint32_t runStatus;
  bool result;
};

// Runs each row interactively and then remotely. A remote run loses the page's own box but keeps
// the request messages, exit code and status bits.
TEST_F(RomReadbackTest, FailureTable) {
  const std::vector<FailureRow> rows = {
      {"description not supported (NT)", true, [](ScriptedMachine& m, auto&) { m.describeFails = true; },
       {"GetROMInfo: Function not supported, Status: 0x86"}, "Get ROM Info Fail !", 6, 0x100000, false},
      {"description fails (9x)", false, [](ScriptedMachine& m, auto&) { m.describeFails = true; }, {},
       "Get ROM Info Fail !", 6, 0x100000, false},
      {"GetROMInfo_Pre device call fails", true, [](ScriptedMachine& m, auto&) { m.preFails = true; },
       {"GetROMInfo_Pre: DeviceIoControl failed, Error: 31"}, "Get ROM Info Fail !", 6, 0x100000, false},
      {"no memory for the ROM copy", true,
       [](ScriptedMachine& m, RomReadbackTest& t) {
         // The settings replace the failed description, hence no message. Taken as 64 KiB blocks,
         // 65535 comes to 0xFFFF0000 bytes, which the row expects the allocation to refuse. Status
         // 0x40000 records the use of the settings; the failure shows in exit code 12.
         m.describeFails = true;
         t.WriteCurrentSettings("RUNNEWMODULE=1\r\nROMSIZE=65535\r\n");
       },
       {}, "Allocate Buffer Fail !", 12, 0x40000, false},
      {"ROM read not supported (NT)", true, [](ScriptedMachine& m, auto&) { m.readNotSupported = true; },
       {"GetROMData: Function not supported, Status: 0x0"}, "Get ROM Info Fail !", 6, 0x100000, false},
      {"ROM read device call fails (NT)", true, [](ScriptedMachine& m, auto&) { m.readError = 5; },
       {"GetROMData: DeviceIoControl failed, Error: 5"}, "Get ROM Info Fail !", 6, 0x100000, false},
      {"ROM map fails (9x)", false, [](ScriptedMachine& m, auto&) { m.mapFails = true; }, {},
       "Get ROM Info Fail !", 6, 0x100000, false},
      {"description from the settings", true,
       [](ScriptedMachine& m, RomReadbackTest& t) {
         m.describeFails = true;
         // 4294836224 is 0xFFFE0000, the base of the two-block machine; a lower address would be
         // rejected by the scripted read.
         t.WriteCurrentSettings("RUNNEWMODULE=1\r\nROMSIZE=2\r\nROMMAPING=4294836224\r\nFLAG=8\r\n");
       },
       {}, "", 0, 0x40000, true},
  };
  for (int remote = 0; remote < 2; ++remote) {
    for (const FailureRow& row : rows) {
      SCOPED_TRACE(row.name + (remote ? " (remote)" : ""));
      ResetRunState();
      RunOptions.remote = remote;
      RunOptions.silent = 1;  // silent does not keep these boxes back
      boxes.boxes.clear();
      // Clears settings left by an earlier row; it has to come before arrange, which may write its
      // own.
      WriteCurrentSettings("");
      row.nt ? UseNt() : Use9x();
      ScriptedMachine machine(2);
      FakeFlashDevice device(row.nt ? kNtDevicePath : kLegacyDevicePath);
      machine.Attach(device, row.nt);
      row.arrange(machine, *this);

      EXPECT_EQ(ReadCurrentRom(Owner()), row.result);
      std::vector<std::string> expected = row.messages;
      if (!row.pageBox.empty() && !remote) expected.push_back("Zentrel Error: " + row.pageBox);
      EXPECT_EQ(Texts(), expected);
      if (!row.pageBox.empty() && !remote) {
        EXPECT_EQ(boxes.boxes.back().owner, Owner());
        EXPECT_EQ(boxes.boxes.back().style, kErrorStyle);
      }
      EXPECT_EQ(ExitCode, row.exitCode);
      EXPECT_EQ(RunStatus, row.runStatus);
      EXPECT_TRUE(DeviceClosed(device));
      // RomInfo is global, so the copy is released before the next row, including after rows that
      // failed.
      FreeRomCopy();
    }
  }
}

// No fake device is created here, so the open itself fails. Exit code 6 is shared with the
// description failures, and the status bit tells them apart.
TEST_F(RomReadbackTest, DeviceThatCannotBeOpened) {
  for (int remote = 0; remote < 2; ++remote) {
    SCOPED_TRACE(remote ? "remote" : "interactive");
    ResetRunState();
    RunOptions.remote = remote;
    boxes.boxes.clear();
    EXPECT_FALSE(ReadCurrentRom(Owner()));
    EXPECT_EQ(Texts(), remote ? std::vector<std::string>{}
                              : std::vector<std::string>{"Zentrel Error: Device Driver Open Fail !"});
    EXPECT_EQ(ExitCode, 6);
    EXPECT_EQ(RunStatus, status::kDeviceOpenFailed);
  }
}

TEST_F(RomReadbackTest, ReadsParsesAndSumsTheRom) {
  for (bool nt : {true, false}) {
    SCOPED_TRACE(nt ? "NT" : "9x");
    ResetRunState();
    nt ? UseNt() : Use9x();
    ScriptedMachine machine(3);
    FakeFlashDevice device(nt ? kNtDevicePath : kLegacyDevicePath);
    machine.Attach(device, nt);
    // A marker value: the later comparison with RomInfo.flags shows that the read replaced it.
    ImageRecord.flags = 0x55;

    ASSERT_TRUE(ReadCurrentRom(Owner()));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(ExitCode, 0);
    EXPECT_EQ(RunStatus & status::kStartupFailureMask, 0u);
    EXPECT_EQ(RomInfo.size, machine.rom.size());
    ASSERT_NE(RomInfo.data, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(RomInfo.data, RomInfo.data + RomInfo.size), machine.rom);
    // The copy is lent to the driver: the programming request may name the module in it.
    EXPECT_NE(DriverVisibleAddress(RomInfo.data, RomInfo.size), 0u);
    EXPECT_EQ(ImageRecord.flags, RomInfo.flags);
    // Three blocks of 0xFF would sum to 0x2FD0000, so the 32-bit total cannot overflow before it
    // is cut to 16 bits.
    const uint32_t sum = std::accumulate(machine.rom.begin(), machine.rom.end(), 0u) & 0xFFFF;
    EXPECT_EQ(RomInfo.checksum, sum);
    EXPECT_EQ(RomInfo.romDataAddress, nt ? 0x7E570000u : platform::DriverAddressOf(machine.rom.data()));
    EXPECT_TRUE(DeviceClosed(device));

    // Kept because FreeRomCopy clears the field. The old pointer is used as a lookup key to show
    // the loan has ended, and is not dereferenced.
    const uint8_t* copy = RomInfo.data;
    FreeRomCopy();
    EXPECT_EQ(RomInfo.data, nullptr);
    EXPECT_EQ(platform::DriverAddressOf(copy), 0u);
    FreeRomCopy();  // twice is harmless
  }
}

TEST_F(RomReadbackTest, EmptyRomFromTheSettingsGivesAnEmptyCopy) {
  // ROMSIZE is left out, which yields size 0, while 4294901760 is 0xFFFF0000, the base of a
  // one-block machine. The read request then has length zero and must still succeed.
  WriteCurrentSettings("RUNNEWMODULE=1\r\nROMMAPING=4294901760\r\n");
  ScriptedMachine machine(1);
  machine.describeFails = true;
  FakeFlashDevice device;
  machine.Attach(device, true);
  ASSERT_TRUE(ReadCurrentRom(Owner()));
  EXPECT_EQ(RomInfo.size, 0u);
  EXPECT_NE(RomInfo.data, nullptr);
  EXPECT_EQ(RomInfo.checksum, 0u);
  EXPECT_EQ(RomInfo.romTypeText[0], '\0');
  EXPECT_EQ(RunStatus, status::kRomInfoFromSettings);
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
}  // namespace zentrel::firmware_testing
