// The request channel: device names per platform, the handle's life, the NT record
// going out and coming back whole, the 9x translation and every failure's message.
#include "firmware/request_channel.h"

#include <gtest/gtest.h>

#include "records/run_state.h"
#include "fake_flash_device.h"
#include "firmware_fixture.h"
#include "platform/device/device_table.h"
#include "platform/win32api/message_box.h"
#include "platform/win32api/platform_version.h"

namespace zentrel::firmware_testing {
namespace {

using RequestChannelTest = FirmwareTest;

// Switches back and forth within one test, so an answer remembered from the first call would fail
// here.
TEST_F(RequestChannelTest, PlatformFlavourIsAskedEveryTime) {
  UseNt();
  EXPECT_TRUE(IsNtFamily());
  Use9x();
  EXPECT_FALSE(IsNtFamily());
  platform::SetPlatformIdForTesting(0);  // Win32s takes the 9x road too
  EXPECT_FALSE(IsNtFamily());
  UseNt();
  EXPECT_TRUE(IsNtFamily());
}

TEST_F(RequestChannelTest, OpensTheDeviceOfItsPlatform) {
  struct Case {
    bool nt;
    std::string present;
    bool opens;
  };
  // Only the device name of the running platform counts. The crossed rows have the other
  // platform's device present and still expect the open to fail, so there is no falling back from
  // one name to the other.
  const std::vector<Case> cases = {
      {true, kNtDevicePath, true},
      {true, kLegacyDevicePath, false},
      {false, kLegacyDevicePath, true},
      {false, kNtDevicePath, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.present + (c.nt ? " on NT" : " on 9x"));
    c.nt ? UseNt() : Use9x();
    FakeFlashDevice device(c.present);
    EXPECT_EQ(OpenFlashDevice(), c.opens);
    // Also runs after the opens that failed, so closing must cope with there being no open device.
    CloseFlashDevice();
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(RequestChannelTest, ClosingTwiceClosesOnce) {
  FakeFlashDevice device;
  ASSERT_TRUE(OpenFlashDevice());
  CloseFlashDevice();
  // Zeroed so that an error left by anything earlier can't be taken for one from the second close.
  platform::SetLastError(0);
  CloseFlashDevice();
  // A second CloseHandle on the stale handle would have set ERROR_INVALID_HANDLE.
  EXPECT_EQ(platform::GetLastError(), 0u);
  // Nothing can be sent on a closed device.
  DriverRequest reply;
  EXPECT_FALSE(SendFirmwareRequest(DriverRequest{}, &reply, "probe"));
  EXPECT_TRUE(device.requests.empty());
}

TEST_F(RequestChannelTest, NtRequestGoesOutAndComesBackWhole) {
  FakeFlashDevice device;
  // The responder changes the received record in place, so whatever it leaves alone, such as ESI,
  // returns as it was sent.
  device.AnswerNt([](uint32_t, DriverRequest& r) {
    r.Status = 0x12345678;
    r.Eax = 0x0016;
    r.Ebx = 0xCAFE;
    r.RomInfoEbx = 0xBEEF;  // a field the firmware call does not name still comes back
  });
  ASSERT_TRUE(OpenFlashDevice());
  DriverRequest request;
  request.Eax = 0x9616;
  request.Esi = 0x10001000;
  request.FSegment = 0xFFFFFFFF;
  DriverRequest reply;
  ASSERT_TRUE(SendFirmwareRequest(request, &reply, "GetROMInfo"));

  ASSERT_EQ(device.requests.size(), 1u);
  EXPECT_EQ(device.requests[0].code, 0x222000u);
  // The byte comparison also proves that nothing was added to the fields the caller left at their
  // defaults.
  EXPECT_EQ(device.requests[0].input, BytesOf(request));
  // The reply has room for the whole 84-byte record, not only for the registers.
  EXPECT_EQ(device.requests[0].outputSize, 84u);
  EXPECT_EQ(reply.Status, 0x12345678u);
  EXPECT_EQ(reply.Ebx, 0xCAFEu);
  EXPECT_EQ(reply.RomInfoEbx, 0xBEEFu);
  EXPECT_EQ(reply.Esi, 0x10001000u);
  EXPECT_TRUE(boxes.boxes.empty());
}

// The three forms carry the same record and differ in the control code alone. The expected codes
// are written as numbers, so a change to the named constants would be noticed here.
TEST_F(RequestChannelTest, NtFormsUseTheirControlCodes) {
  FakeFlashDevice device;
  ASSERT_TRUE(OpenFlashDevice());
  DriverRequest reply;
  ASSERT_TRUE(SendReadRomRequest(DriverRequest{}, &reply, "GetROMData"));
  ASSERT_TRUE(SendProgramRequest(DriverRequest{}, &reply, "Program Flash ROM"));
  ASSERT_TRUE(SendCheckSupportRequest(DriverRequest{}, &reply, "Check Support Zentrel"));
  ASSERT_EQ(device.requests.size(), 3u);
  EXPECT_EQ(device.requests[0].code, 0x222010u);
  EXPECT_EQ(device.requests[1].code, 0x222014u);
  EXPECT_EQ(device.requests[2].code, 0x222018u);
}

TEST_F(RequestChannelTest, FailedNtCallShowsItsErrorInEveryMode) {
  struct Case {
    int silent;
    int remote;
  };
  // All four combinations, because neither silent nor remote, alone or together, may hide this
  // message.
  for (const Case& mode : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
    SCOPED_TRACE(testing::Message() << "silent " << mode.silent << " remote " << mode.remote);
    boxes.boxes.clear();
    RunOptions.silent = mode.silent;
    RunOptions.remote = mode.remote;
    FakeFlashDevice device;
    device.FailAll(5);
    ASSERT_TRUE(OpenFlashDevice());
    DriverRequest reply;
    // A marker: if the failed call copied anything into the reply, 0x77 would be lost.
    reply.Ebx = 0x77;
    EXPECT_FALSE(SendFirmwareRequest(DriverRequest{}, &reply, "ZSBICheck"));
    EXPECT_EQ(reply.Ebx, 0x77u);  // the reply is left alone
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "DeviceIoControl failed, Error: 5");
    // The caption is the name the caller passed in, which tells the user which operation failed.
    EXPECT_EQ(boxes.boxes[0].caption, "ZSBICheck");
    EXPECT_EQ(boxes.boxes[0].style, platform::MB_OK);
    EXPECT_EQ(boxes.boxes[0].owner, nullptr);
    CloseFlashDevice();
  }
}

TEST_F(RequestChannelTest, ShortNtReplyIsAFailedCall) {
  FakeFlashDevice device;
  // Zeros where the reply was cut would read as a successful answer.
  device.SetResponder([](const RecordedRequest&) { return DeviceAnswer{true, 0, std::vector<uint8_t>(40, 0)}; });
  ASSERT_TRUE(OpenFlashDevice());
  DriverRequest reply;
  EXPECT_FALSE(SendProgramRequest(DriverRequest{}, &reply, "Program Flash ROM"));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // The device reported success with error 0 and 40 of the 84 bytes, so the 31 is supplied by the
  // channel for a short reply.
  EXPECT_EQ(boxes.boxes[0].text, "DeviceIoControl failed, Error: 31");
  EXPECT_EQ(boxes.boxes[0].caption, "Program Flash ROM");
}

TEST_F(RequestChannelTest, LegacyCallTranslatesTheRegisters) {
  Use9x();
  FakeFlashDevice device(kLegacyDevicePath);
  // EBX is left alone here, so the reply must bring back the 0x0102 that was sent.
  device.AnswerLegacy([](LegacyRegisters& r) {
    r.Eax = 0x0016;
    r.Ecx = 0x10;
    r.Edi = 0xFFF00000;
  });
  ASSERT_TRUE(OpenFlashDevice());
  DriverRequest request;
  request.Eax = 0x9616;
  request.Ebx = 0x0102;
  request.Ecx = 0x0304;
  request.Edx = 0x0506;
  request.Esi = 0x0708;
  request.Edi = 0x090A;
  request.FSegment = 0x1234;  // not a register: the virtual device never sees it
  DriverRequest reply;
  // Three markers with different fates: Status must be overwritten, since the channel derives it
  // from the failure word, while FSegment and Length have no place among the registers and must
  // survive.
  reply.Status = 0x55;
  reply.FSegment = 0xABCD;
  reply.Length = 0x99;
  ASSERT_TRUE(SendFirmwareRequest(request, &reply, "GetROMInfo"));

  ASSERT_EQ(device.requests.size(), 1u);
  EXPECT_EQ(device.requests[0].code, 0x222400u);
  LegacyRegisters sent;
  sent.Eax = 0x9616;
  sent.Ebx = 0x0102;
  sent.Ecx = 0x0304;
  sent.Edx = 0x0506;
  sent.Esi = 0x0708;
  sent.Edi = 0x090A;
  // FSegment was set in the request but has no counterpart here; the byte comparison also requires
  // the failure word to go out with its default value.
  EXPECT_EQ(device.requests[0].input, BytesOf(sent));
  EXPECT_EQ(device.requests[0].outputSize, 32u);
  // A failure word of 0 is turned into status 0, replacing the 0x55.
  EXPECT_EQ(reply.Status, 0u);
  EXPECT_EQ(reply.Eax, 0x0016u);
  EXPECT_EQ(reply.Ebx, 0x0102u);
  EXPECT_EQ(reply.Ecx, 0x10u);
  EXPECT_EQ(reply.Edi, 0xFFF00000u);
  // Fields that are no registers stay as the caller set them.
  EXPECT_EQ(reply.FSegment, 0xABCDu);
  EXPECT_EQ(reply.Length, 0x99u);
}

// Unlike on NT, a failed call still returns true here. The failure is carried by Status
// 0xFFFFFFFF, so a caller must look at Status and not only at the result.
TEST_F(RequestChannelTest, LegacyFailureWordAndFailedCallMeanNotSupported) {
  Use9x();
  struct Case {
    std::string name;
    std::function<void(FakeFlashDevice&)> arrange;
  };
  // The first case keeps AH at 0, so only the failure word can mark it. In the last one 8 of 32
  // bytes arrive, all zero; the missing rest must not be read as a failure word of 0.
  const std::vector<Case> cases = {
      {"failure word", [](FakeFlashDevice& d) { d.AnswerLegacy([](LegacyRegisters& r) { r.Failure = 1; r.Eax = 0; }); }},
      {"device call failed", [](FakeFlashDevice& d) { d.FailAll(31); }},
      {"reply cut short",
       [](FakeFlashDevice& d) {
         d.SetResponder([](const RecordedRequest&) { return DeviceAnswer{true, 0, std::vector<uint8_t>(8, 0)}; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFlashDevice device(kLegacyDevicePath);
    c.arrange(device);
    ASSERT_TRUE(OpenFlashDevice());
    DriverRequest request;
    request.Eax = 0x9610;
    DriverRequest reply;
    EXPECT_TRUE(SendFirmwareRequest(request, &reply, "ZSBICheck"));
    EXPECT_EQ(reply.Status, 0xFFFFFFFFu);
    CloseFlashDevice();
  }
  // The virtual device's failures are never reported.
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(RequestChannelTest, LegacyModesFailSilently) {
  Use9x();
  FakeFlashDevice device(kLegacyDevicePath);
  ASSERT_TRUE(OpenFlashDevice());
  // Mode1 and Mode2 are tried one at a time, since either alone has to stop the request before it
  // reaches the device and leave the reply's Status at its marker.
  for (int which = 0; which < 2; ++which) {
    DriverRequest request;
    (which == 0 ? request.Mode1 : request.Mode2) = 1;
    DriverRequest reply;
    reply.Status = 0x42;
    EXPECT_FALSE(SendFirmwareRequest(request, &reply, "mode"));
    EXPECT_EQ(reply.Status, 0x42u);
  }
  EXPECT_TRUE(device.requests.empty());
  EXPECT_TRUE(boxes.boxes.empty());
  // On NT the modes travel in the record.
  UseNt();
  FakeFlashDevice nt(kNtDevicePath);
  ASSERT_TRUE(OpenFlashDevice());
  DriverRequest request;
  request.Mode1 = 1;
  DriverRequest reply;
  EXPECT_TRUE(SendFirmwareRequest(request, &reply, "mode"));
  ASSERT_EQ(nt.requests.size(), 1u);
  // Mode1 begins at byte 40 of the NT record.
  EXPECT_EQ(nt.requests[0].input[40], 1);
}

TEST_F(RequestChannelTest, LegacyMapAndProgramRequests) {
  Use9x();
  FakeFlashDevice device(kLegacyDevicePath);
  // Echoes the record for any code but the map request, which gets a linear address filled in.
  device.SetResponder([](const RecordedRequest& request) {
    DeviceAnswer answer{true, 0, request.input};
    if (request.code == IOCTL_VXD_MAP_PHYSICAL) {
      LegacyMapRequest map = DecodeRecord<LegacyMapRequest>(request.input.data());
      map.LinearAddress = 0x20000000;
      answer.output = BytesOf(map);
    }
    return answer;
  });
  ASSERT_TRUE(OpenFlashDevice());
  LegacyMapRequest map;
  map.PhysAddress = 0xF0000;
  map.Length = 0xFFFF;
  // The same record is request and reply: the linear address is written into the caller's own
  // struct.
  ASSERT_TRUE(SendLegacyMapRequest(&map));
  EXPECT_EQ(map.LinearAddress, 0x20000000u);
  LegacyProgramRequest program;
  program.Eax = 0x9616;
  ASSERT_TRUE(SendLegacyProgramRequest(&program));
  ASSERT_EQ(device.requests.size(), 2u);
  EXPECT_EQ(device.requests[0].code, 0x222404u);
  EXPECT_EQ(device.requests[0].input.size(), 12u);
  EXPECT_EQ(device.requests[1].code, 0x222408u);
  EXPECT_EQ(device.requests[1].input.size(), 40u);

  // The device stays open and fails from here on, so the false below comes from the call and not
  // from the open.
  device.FailAll(31);
  LegacyMapRequest failed;
  failed.PhysAddress = 0xF0000;
  EXPECT_FALSE(SendLegacyMapRequest(&failed));
  // A failed mapping leaves the address at 0, and like the other 9x failures it shows no message.
  EXPECT_EQ(failed.LinearAddress, 0u);
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
}  // namespace zentrel::firmware_testing
