// The small firmware queries: what each request carries, and how each reads the reply,
// on both platform flavours.
#include "firmware/firmware_queries.h"

#include <gtest/gtest.h>

#include <cstring>

#include "records/run_state.h"
#include "fake_flash_device.h"
#include "firmware/request_channel.h"
#include "firmware_fixture.h"
#include "platform/device/driver_address.h"
#include "platform/win32api/message_box.h"

namespace zentrel::firmware_testing {
namespace {

using FirmwareQueriesTest = FirmwareTest;

// The control code and registers a query should send; the record's other fields are expected to
// keep their defaults.
struct RequestCase {
  std::string name;
  std::function<void()> call;
  uint32_t code;
  uint32_t eax;
  uint32_t ebx;
  uint32_t ecx;
};

// Each case gets a fresh device, so request 0 is the query's own and a second request would fail
// the size check. The whole record is compared as bytes, which also catches a field that was set
// by mistake.
TEST_F(FirmwareQueriesTest, EachQuerySendsItsRequest) {
  const std::vector<RequestCase> cases = {
      {"SetChkSetupPasswd mode 3",
       [] {
         uint8_t keys[5] = {0x1E, 0x30, 0x2E, 0x20, 0x12};
         uint8_t code = 0;
         // The mode travels in the high byte of BX above a fixed 0x08, so mode 3 gives 0x0308 and
         // mode 0 gives 0x0008. ECX carries the number of keys.
         SetChkSetupPasswd(3, keys, 5, &code);
       },
       0x222000, 0x9610, 0x0308, 5},
      {"SetChkSetupPasswd mode 0",
       [] {
         uint8_t keys[1] = {0};
         uint8_t code = 0;
         SetChkSetupPasswd(0, keys, 1, &code);
       },
       0x222000, 0x9610, 0x0008, 1},
      {"AskSetupPasswd", [] { uint8_t code; AskSetupPasswd(&code); }, 0x222000, 0x9610, 0x0108, 0},
      {"ZSBICheck", [] { uint8_t code; uint16_t word; ZSBICheck(&code, &word); }, 0x222000, 0x9610, 0, 0},
      {"AskIsTavikModel", [] { AskIsTavikModel(); }, 0x222000, 0x9604, 0xF700, 0},
      {"CheckSupport", [] { CheckSupport(); }, 0x222018, 0, 0, 0},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFlashDevice device;
    ASSERT_TRUE(OpenFlashDevice());
    c.call();
    ASSERT_EQ(device.requests.size(), 1u);
    EXPECT_EQ(device.requests[0].code, c.code);
    DriverRequest expected;
    expected.Eax = c.eax;
    expected.Ebx = c.ebx;
    expected.Ecx = c.ecx;
    DriverRequest sent = device.NtRequest(0);
    expected.Esi = sent.Esi;  // an address, checked on its own below
    EXPECT_EQ(device.requests[0].input, BytesOf(expected));
    CloseFlashDevice();
  }
}

// Looks at the lent keys from inside the device call, the one moment when they must be reachable,
// and again after the call has returned.
TEST_F(FirmwareQueriesTest, PasswordKeysAreLentForTheRequestOnly) {
  uint8_t keys[4] = {0x10, 0x11, 0x12, 0x13};
  std::vector<uint8_t> seen;
  FakeFlashDevice device;
  device.AnswerNt([&](uint32_t, DriverRequest& r) {
    // What the firmware reads at ESI, resolved the way the driver does.
    const auto* bytes = static_cast<const uint8_t*>(platform::ResolveDriverAddress(r.Esi, r.Ecx));
    if (bytes) seen.assign(bytes, bytes + r.Ecx);
    // One byte more than the count is not lent.
    EXPECT_EQ(platform::ResolveDriverAddress(r.Esi, r.Ecx + 1), nullptr);
    // AH is 0 here, which means success; the 0x10 left in AL must not show up in code.
    r.Eax = 0x0010;
  });
  ASSERT_TRUE(OpenFlashDevice());
  uint8_t code = 0xEE;
  EXPECT_TRUE(SetChkSetupPasswd(3, keys, 4, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen, std::vector<uint8_t>(keys, keys + 4));
  // An address of 0 means the keys are no longer lent.
  EXPECT_EQ(platform::DriverAddressOf(keys), 0u);

  // Keys the caller lent already stay lent.
  ASSERT_NE(platform::RegisterDriverBuffer(keys, sizeof keys), 0u);
  EXPECT_TRUE(SetChkSetupPasswd(3, keys, 4, &code));
  EXPECT_NE(platform::DriverAddressOf(keys), 0u);
  // The test made this registration itself, so it also ends it before the array goes out of scope.
  platform::UnregisterDriverBuffer(keys);

  // The count travels in 16 bits: so much is lent, and no more.
  std::vector<uint8_t> many(0x10003, 0x2A);
  // 0x10003 cut to 16 bits is 3, so three keys are sent although the vector holds many more. The
  // responder also checks that a fourth byte cannot be reached.
  EXPECT_TRUE(SetChkSetupPasswd(3, many.data(), 0x10003, &code));
  EXPECT_EQ(device.NtRequest(2).Ecx, 3u);
  EXPECT_EQ(seen.size(), 3u);
}

// The reply of one query: Status, AH, and the result word the query reads.
struct ReplyCase {
  std::string name;
  uint32_t status;
  uint8_t ah;
  uint32_t ebx;
  uint32_t edx;
  // The expected return values of the five queries, in the order they are called below.
  bool setChk, askSetup, zsbi, brand, support;
};

// Gives one and the same reply to all five queries, so that each row shows where their rules
// differ: the password queries go by AH, ZSBICheck and CheckSupport by Status, and the brand query
// by Status and DX together.
TEST_F(FirmwareQueriesTest, RepliesAreReadByEachQuerysRule) {
  const uint32_t brand = kBrandSignature;
  const std::vector<ReplyCase> cases = {
      {"success", 0, 0, 0x1234, brand, true, true, true, true, true},
      // Not supported with AH 0: the password queries look at AH alone.
      {"not supported, AH 0", 0xFFFFFFFF, 0, 0x1234, brand, true, true, false, false, false},
      {"AH non-zero", 0, 0x86, 0x1234, brand, false, false, true, true, true},
      {"not supported, AH non-zero", 0xFFFFFFFF, 0x86, 0, 0, false, false, false, false, false},
      {"other brand", 0, 0, 0, 0x5A55, true, true, true, false, true},
      {"brand only in the high half of EDX", 0, 0, 0, brand << 16, true, true, true, false, true},
      {"brand with a high half", 0, 0, 0, 0xFFFF0000u | brand, true, true, true, true, true},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The boxes outlive a single case, so they are emptied to let the count below stand for this
    // one.
    boxes.boxes.clear();
    FakeFlashDevice device;
    device.AnswerNt([&](uint32_t, DriverRequest& r) {
      r.Status = c.status;
      // Replaces AH and keeps the other bits: 0x9610 with AH 0x86 becomes 0x8610.
      r.Eax = (r.Eax & ~0xFF00u) | (static_cast<uint32_t>(c.ah) << 8);
      r.Ebx = c.ebx;
      r.Edx = c.edx;
    });
    ASSERT_TRUE(OpenFlashDevice());
    uint8_t keys[2] = {1, 2};
    uint8_t code = 0xEE;
    EXPECT_EQ(SetChkSetupPasswd(3, keys, 2, &code), c.setChk);
    EXPECT_EQ(code, c.ah);
    // Set to a marker again, so that a value left by the previous query cannot pass for this
    // one's.
    code = 0xEE;
    EXPECT_EQ(AskSetupPasswd(&code), c.askSetup);
    EXPECT_EQ(code, c.ah);
    code = 0xEE;
    uint16_t word = 0xEEEE;
    EXPECT_EQ(ZSBICheck(&code, &word), c.zsbi);
    if (c.zsbi) {
      // Any AH is handed back; BX is the low half of EBX.
      EXPECT_EQ(code, c.ah);
      EXPECT_EQ(word, static_cast<uint16_t>(c.ebx));
    }
    // Just the low 16 bits of EDX are compared: 0xFFFF in the high half does no harm, while the
    // signature in the high half alone does not count.
    EXPECT_EQ(AskIsTavikModel(), c.brand);
    // The one query here that tells the user about an unsupported reply, with a single box.
    EXPECT_EQ(CheckSupport(), c.support);
    if (c.support) {
      EXPECT_TRUE(boxes.boxes.empty());
    } else {
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0].text, "Sorry! The BIOS can not support Zentrel!");
      EXPECT_EQ(boxes.boxes[0].caption, platform::ApplicationName());
      EXPECT_EQ(boxes.boxes[0].style, platform::MB_OK);
    }
    CloseFlashDevice();
  }
}

// When the device call itself fails there is no reply to judge, so even the queries that go by AH
// alone return false.
TEST_F(FirmwareQueriesTest, FailedDeviceCallFailsEveryQuery) {
  FakeFlashDevice device;
  device.FailAll(31);
  ASSERT_TRUE(OpenFlashDevice());
  uint8_t keys[1] = {1};
  uint8_t code = 0xEE;
  uint16_t word = 0xEEEE;
  EXPECT_FALSE(SetChkSetupPasswd(3, keys, 1, &code));
  EXPECT_FALSE(AskSetupPasswd(&code));
  EXPECT_FALSE(ZSBICheck(&code, &word));
  EXPECT_FALSE(AskIsTavikModel());
  EXPECT_FALSE(CheckSupport());
  // The markers are still there: a failed call leaves the caller's outputs untouched.
  EXPECT_EQ(code, 0xEE);
  EXPECT_EQ(word, 0xEEEE);
  // In the order of the calls above, since the boxes are matched by index.
  const std::vector<std::string> captions = {"SetChkSetupPasswd", "AskSetupPasswd", "ZSBICheck",
                                             "AskIsTavikModel", "Check Support Zentrel"};
  ASSERT_EQ(boxes.boxes.size(), captions.size());
  for (size_t i = 0; i < captions.size(); ++i) {
    EXPECT_EQ(boxes.boxes[i].caption, captions[i]);
    EXPECT_EQ(boxes.boxes[i].text, "DeviceIoControl failed, Error: 31");
  }
}

// Runs the same rules over the 9x register record, where Failure takes the place of Status.
TEST_F(FirmwareQueriesTest, LegacyQueries) {
  Use9x();
  FakeFlashDevice device(kLegacyDevicePath);
  uint32_t failure = 0;
  uint8_t ah = 0;
  // failure and ah are captured by reference, so assigning them later in the test changes the next
  // reply without a new script.
  device.AnswerLegacy([&](LegacyRegisters& r) {
    r.Failure = failure;
    r.Eax = static_cast<uint32_t>(ah) << 8;
    r.Ebx = 0xABCD;
    r.Edx = kBrandSignature;
  });
  ASSERT_TRUE(OpenFlashDevice());

  // No support question on 9x: true without a request.
  EXPECT_TRUE(CheckSupport());
  EXPECT_TRUE(device.requests.empty());

  uint8_t keys[3] = {1, 2, 3};
  uint8_t code = 0xEE;
  uint16_t word = 0;
  EXPECT_TRUE(SetChkSetupPasswd(3, keys, 3, &code));
  ASSERT_EQ(device.requests.size(), 1u);
  // Request 0 is the password query, because CheckSupport sent nothing.
  const LegacyRegisters sent = DecodeRecord<LegacyRegisters>(device.requests[0].input.data());
  EXPECT_EQ(sent.Eax, 0x9610u);
  EXPECT_EQ(sent.Ebx, 0x0308u);
  EXPECT_EQ(sent.Ecx, 3u);
  EXPECT_NE(sent.Esi, 0u);
  EXPECT_TRUE(AskSetupPasswd(&code));
  EXPECT_TRUE(ZSBICheck(&code, &word));
  EXPECT_EQ(word, 0xABCD);
  EXPECT_TRUE(AskIsTavikModel());

  // A non-zero AH fails the password query, while ZSBICheck succeeds and hands the value back.
  ah = 0x86;
  EXPECT_FALSE(SetChkSetupPasswd(3, keys, 3, &code));
  EXPECT_EQ(code, 0x86);
  EXPECT_TRUE(ZSBICheck(&code, &word));
  EXPECT_EQ(code, 0x86);

  // The reverse case: the call reports failure with AH 0, so the queries that look at Failure
  // return false.
  failure = 1;
  ah = 0;
  EXPECT_FALSE(ZSBICheck(&code, &word));
  EXPECT_FALSE(AskIsTavikModel());
  EXPECT_TRUE(AskSetupPasswd(&code));  // AH alone counts here
  // A failure reported inside a completed reply shows no box, unlike a device call that fails.
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
}  // namespace zentrel::firmware_testing
