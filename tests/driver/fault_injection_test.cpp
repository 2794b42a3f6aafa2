// Injected faults: a request the machine lists in FAIL_REQUEST fails as a device call,
// through the device table, with its error number; every other request is served.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "driver/in_process_driver.h"
#include "driver_fixture.h"
#include "platform/device/device_table.h"

namespace zentrel::driver_testing {
namespace {

// The number may be decimal or hex, and spaces around title and number are dropped. Where it is
// missing, unreadable, zero or too large for 32 bits, 31 takes its place: 99999999999 is above
// 4294967295 and so gives 31. A title must match as a whole, so GetROMInfo_pre does not fail
// GetROMInfo, and an entry without a title is not kept.
TEST(FaultPlanTest, ParsesTitlesWithOptionalErrorNumbers) {
  struct Case {
    const char* list;
    const char* title;
    // nullopt means the title is not listed and the request is to be served.
    std::optional<uint32_t> error;
  };
  const Case cases[] = {
      {"GetROMData:5,ZSBICheck", "GetROMData", 5},
      {"GetROMData:5,ZSBICheck", "ZSBICheck", 31},
      {"GetROMData:5,ZSBICheck", "GetROMInfo", std::nullopt},
      {" Program Flash ROM : 0x20 , AskSetupPasswd", "Program Flash ROM", 0x20},
      {" Program Flash ROM : 0x20 , AskSetupPasswd", "AskSetupPasswd", 31},
      {"GetROMInfo:abc", "GetROMInfo", 31},
      {"GetROMInfo:0", "GetROMInfo", 31},
      {"GetROMInfo:99999999999", "GetROMInfo", 31},
      {",,GetROMInfo_Pre,,", "GetROMInfo_Pre", 31},
      // Titles match without regard to case.
      {"getromdata", "GetROMData", 31},
      {"PROGRAM FLASH ROM:0x14", "Program Flash ROM", 0x14},
      {"check support zentrel", "Check Support Zentrel", 31},
      {"GetROMInfo_pre", "GetROMInfo", std::nullopt},
      {"", "GetROMData", std::nullopt},
      {":7", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.title);
    EXPECT_EQ(driver::FaultPlan::Parse(c.list).ErrorFor(c.title), c.error);
  }
}

// One request of each title, as the updater sends it, through a handle of the device.
struct TitledRequest {
  const char* title;
  uint32_t code;
  // Builds the request from the buffers of the current round, because their addresses are not
  // known when the table is made. The makers share one signature even where they use none of the
  // buffers.
  std::function<DriverRequest(const RomInfoBuffers&, const ProgramBuffers&, const platform::DriverBuffer&)> make;
};

// A request carries no title; the driver has to tell it from the control code and the registers.
// Six of the nine share IOCTL_FLASH_FIRMWARE_CALL: ZSBICheck and AskSetupPasswd, for example, both
// have EAX 0x9610 and differ in EBX, 0 against 0x0108.
std::vector<TitledRequest> EveryTitle() {
  auto call = [](uint32_t eax, uint32_t ebx) {
    // The registers are captured by value, as the returned maker outlives this call.
    return [=](const RomInfoBuffers&, const ProgramBuffers&, const platform::DriverBuffer&) {
      DriverRequest r;
      r.Eax = eax;
      r.Ebx = ebx;
      return r;
    };
  };
  return {
      {"GetROMInfo_Pre", IOCTL_FLASH_FIRMWARE_CALL,
       [](const RomInfoBuffers&, const ProgramBuffers&, const platform::DriverBuffer&) {
         DriverRequest r;
         r.FSegment = 0xFFFFFFFF;
         return r;
       }},
      {"GetROMInfo", IOCTL_FLASH_FIRMWARE_CALL,
       [](const RomInfoBuffers& b, const ProgramBuffers&, const platform::DriverBuffer&) {
         DriverRequest r;
         r.Eax = 0x9616;
         r.Esi = AddressOf(b.lockTable);
         r.Edi = AddressOf(b.targets);
         return r;
       }},
      {"GetROMData", IOCTL_FLASH_READ_ROM,
       [](const RomInfoBuffers&, const ProgramBuffers&, const platform::DriverBuffer& destination) {
         DriverRequest r;
         r.PhysAddress = kPhysical;
         r.DestBuffer = AddressOf(destination);
         r.Length = kRomSize;
         return r;
       }},
      {"Program Flash ROM", IOCTL_FLASH_PROGRAM_ROM,
       [](const RomInfoBuffers&, const ProgramBuffers& b, const platform::DriverBuffer&) {
         // Filled in here because ProgramRequest is a protected member of the fixture and this is
         // a free function. ECX bit 0 lets the boot block be written too.
         DriverRequest r;
         r.Eax = 0x9616;
         r.Ebx = 1;
         r.Ecx = 1;
         r.Esi = AddressOf(b.params);
         r.ImageBuffer = AddressOf(b.image);
         r.Length = kRomSize;
         r.ProgramModule = b.Module();
         r.LockTable = AddressOf(b.lockTable);
         return r;
       }},
      {"Check Support Zentrel", IOCTL_FLASH_CHECK_SUPPORT, call(0, 0)},
      {"SetChkSetupPasswd", IOCTL_FLASH_FIRMWARE_CALL,
       [](const RomInfoBuffers&, const ProgramBuffers&, const platform::DriverBuffer& destination) {
         DriverRequest r;
         r.Eax = 0x9610;
         r.Ebx = 0x0308;
         r.Ecx = 1;
         r.Esi = AddressOf(destination);
         return r;
       }},
      {"AskSetupPasswd", IOCTL_FLASH_FIRMWARE_CALL, call(0x9610, 0x0108)},
      {"ZSBICheck", IOCTL_FLASH_FIRMWARE_CALL, call(0x9610, 0)},
      {"AskIsTavikModel", IOCTL_FLASH_FIRMWARE_CALL, call(0x9604, 0xF700)},
  };
}

class FaultInjectionTest : public DriverTest {};

// Nine rounds of nine requests: in each round one title is listed and the other eight must be
// served. The error numbers run from 100 to 108, so an error taken from another entry would show.
TEST_F(FaultInjectionTest, EachListedTitleFailsWithItsErrorAndOnlyIt) {
  const std::vector<TitledRequest> requests = EveryTitle();
  const std::vector<uint8_t> oldRom = PatternRom(kBlocks, 1);
  for (size_t failing = 0; failing < requests.size(); ++failing) {
    const uint32_t errorNumber = 100 + static_cast<uint32_t>(failing);
    SCOPED_TRACE(requests[failing].title);
    // The ROM is written anew in each round, since a served programming request of the round
    // before has replaced it with the seed 2 image.
    WriteMachine(std::string("[FAULTS]\nFAIL_REQUEST=") + requests[failing].title + ":" + std::to_string(errorNumber) + "\n",
                 oldRom);
    driver::InProcessDriver driver;
    std::string reason;
    ASSERT_TRUE(driver.Start(MachineFolder(), &reason)) << reason;
    const platform::Handle handle = platform::OpenDevice(driver::kNtDeviceName);
    ASSERT_NE(handle, platform::INVALID_HANDLE_VALUE);

    for (size_t i = 0; i < requests.size(); ++i) {
      SCOPED_TRACE(requests[i].title);
      RomInfoBuffers info;
      ProgramBuffers program(PatternRom(kBlocks, 2));
      platform::DriverBuffer destination(kRomSize);
      const DriverRequest request = requests[i].make(info, program, destination);
      DriverRequest reply;
      // A marker the driver has no reason to return: if it is still there after the failed call,
      // nothing was copied into the reply.
      reply.Status = 0x5A5A5A5A;
      uint32_t returned = 0;
      // Cleared so that the number read below comes from this call and not from an earlier one.
      platform::SetLastError(0);
      const bool ok = platform::DeviceIoControl(handle, requests[i].code, &request, sizeof request, &reply,
                                                sizeof reply, &returned);
      if (i == failing) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(platform::GetLastError(), errorNumber);
        EXPECT_EQ(reply.Status, 0x5A5A5A5Au) << "a failed call hands nothing back";
      } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(returned, sizeof(DriverRequest));
      }
    }
    // The ROM can be compared with the old one in this round alone; in the others the programming
    // request is served and changes it.
    if (std::string(requests[failing].title) == "Program Flash ROM") {
      EXPECT_EQ(RomFile(), oldRom);
    }
    platform::CloseHandle(handle);

    const std::vector<std::string> lines = EventLines();
    const std::string faultLine =
        std::string("request title=") + requests[failing].title + " error=" + std::to_string(errorNumber);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), faultLine), 1) << faultLine;
    // The next round counts its fault line in a fresh log.
    std::remove((MachineFolder() + "/events.log").c_str());
  }
}

// A legacy mapping has no title of its own, so the physical address decides: 0xF0000 counts as
// GetROMInfo_Pre and the ROM's base as GetROMData. The last row lists nothing and has both served.
TEST_F(FaultInjectionTest, LegacyMappingsFailByWhatTheyMap) {
  struct Case {
    const char* list;
    bool fSegmentServed;
    bool romServed;
  };
  for (const Case& c : {Case{"GetROMData:21", true, false}, Case{"GetROMInfo_Pre", false, true}, Case{"", true, true}}) {
    SCOPED_TRACE(c.list);
    WriteMachine(std::string("[MACHINE]\nPLATFORM=9x\n[FAULTS]\nFAIL_REQUEST=") + c.list + "\n");
    auto driver = StartDriver();
    LegacyMapRequest fSegment;
    fSegment.PhysAddress = 0xF0000;
    fSegment.Length = 0xFFFF;
    LegacyMapRequest rom;
    rom.PhysAddress = kPhysical;
    rom.Length = kRomSize;
    // Both calls share this variable. In the GetROMInfo_Pre row the ROM mapping is served after
    // the failure, so finding 31 below also shows that a served call leaves the number alone.
    uint32_t error = 0;
    EXPECT_EQ(SendLegacy(*driver, IOCTL_VXD_MAP_PHYSICAL, &fSegment, &error), c.fSegmentServed);
    EXPECT_EQ(SendLegacy(*driver, IOCTL_VXD_MAP_PHYSICAL, &rom, &error), c.romServed);
    if (!c.romServed) {
      EXPECT_EQ(error, 21u);
    }
    if (!c.fSegmentServed) {
      EXPECT_EQ(error, 31u);
    }
  }
}

// The second call has the same EAX but EBX 0x0108, which makes it AskSetupPasswd. That it is
// served shows the fault is matched on more than EAX.
TEST_F(FaultInjectionTest, LegacyFirmwareCallFailsLikeTheNtOne) {
  WriteMachine("[MACHINE]\nPLATFORM=9x\n[FAULTS]\nFAIL_REQUEST=ZSBICheck:9\n");
  auto driver = StartDriver();
  LegacyRegisters zsbi;
  zsbi.Eax = 0x9610;
  uint32_t error = 0;
  EXPECT_FALSE(SendLegacy(*driver, IOCTL_VXD_FIRMWARE_CALL, &zsbi, &error));
  EXPECT_EQ(error, 9u);
  LegacyRegisters ask;
  ask.Eax = 0x9610;
  ask.Ebx = 0x0108;
  EXPECT_TRUE(SendLegacy(*driver, IOCTL_VXD_FIRMWARE_CALL, &ask, &error));
}

}  // namespace
}  // namespace zentrel::driver_testing
