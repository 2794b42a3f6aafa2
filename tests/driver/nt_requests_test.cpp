// The NT driver's answers: the firmware calls, the ROM read and the support check, each
// from machine.ini, and the refusal of every address that is not the caller's.
#include <openssl/sha.h>

#include <cstring>

#include "driver_fixture.h"

namespace zentrel::driver_testing {
namespace {

std::string Sha256Hex(const std::string& text) {
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const uint8_t*>(text.data()), text.size(), digest);
  std::string hex;
  char pair[3];
  for (uint8_t byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

DriverRequest Call(uint32_t eax, uint32_t ebx) {
  DriverRequest request;
  request.Eax = eax;
  request.Ebx = ebx;
  return request;
}

class NtRequestTest : public DriverTest {};

TEST_F(NtRequestTest, FSegmentQueryAnswersTheConfiguredSegment) {
  WriteMachine("[MACHINE]\nF_SEGMENT=0xE0000\n");
  auto driver = StartDriver();
  DriverRequest request;
  request.FSegment = 0xFFFFFFFF;
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_FIRMWARE_CALL, &request));
  EXPECT_EQ(request.Status, 0u);
  EXPECT_EQ(request.FSegment, 0xE0000u);
  EXPECT_EQ(request.Ah(), 0);
}

TEST_F(NtRequestTest, GetRomInfoDescribesTheRomAndWritesThroughItsTargets) {
  WriteMachine(
      "[MACHINE]\nFLAGS=0x1A\nLOCK_BIT_BASE=0xFFB00002\nROM_INFO_EBX=0x1234\nROM_TYPE=SST 49LF008A\n"
      "F_SEGMENT=0xF0000\n");
  auto driver = StartDriver();
  RomInfoBuffers buffers;
  DriverRequest request = Call(0x9616, 0);
  request.Ecx = 0xAB00;  // only CL is the firmware's
  request.Edx = 0xCD00;
  request.Esi = AddressOf(buffers.lockTable);
  request.Edi = AddressOf(buffers.targets);
  request.FSegment = 0xF0000;
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_FIRMWARE_CALL, &request));

  EXPECT_EQ(request.Status, 0u);
  EXPECT_EQ(request.Ah(), 0);
  EXPECT_EQ(request.Ecx, 0xAB00u | kBlocks);
  EXPECT_EQ(request.Edx, 0xCD1Au);
  EXPECT_EQ(request.Edi, kPhysical);
  EXPECT_EQ(request.Ebx, 0x1234u);
  for (uint32_t i = 0; i < kBlocks; ++i) EXPECT_EQ(WordAt(buffers.lockTable, 4 * i), 0xFFB00002u + i * 0x10000);
  EXPECT_EQ(WordAt(buffers.lockTable, 4 * kBlocks), 0u) << "one entry per block, no more";
  EXPECT_EQ(WordAt(buffers.fSegment, 0), 0xF0000u);
  EXPECT_STREQ(reinterpret_cast<const char*>(buffers.romType.Bytes()), "SST 49LF008A");
}

TEST_F(NtRequestTest, RomTypeTextIsCutTo26CharactersAndItsNul) {
  WriteMachine("[MACHINE]\nROM_TYPE=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n");
  auto driver = StartDriver();
  RomInfoBuffers buffers;
  DriverRequest request = Call(0x9616, 0);
  request.Esi = AddressOf(buffers.lockTable);
  request.Edi = AddressOf(buffers.targets);
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_FIRMWARE_CALL, &request));
  EXPECT_EQ(request.Ah(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffers.romType.Bytes())), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// Each case breaks one address of a GetROMInfo request; the firmware must refuse the
// whole request and write nothing anywhere.
struct BadTarget {
  const char* name;
  void (*breakIt)(RomInfoBuffers&, DriverRequest&, platform::DriverBuffer& small);
};

TEST_F(NtRequestTest, GetRomInfoRefusesAnyTargetOutsideTheCallersBuffersAndTouchesNothing) {
  const BadTarget cases[] = {
      {"lock table address unregistered", [](RomInfoBuffers&, DriverRequest& r, platform::DriverBuffer&) { r.Esi = 0x12345678; }},
      {"lock table too small for the blocks",
       [](RomInfoBuffers&, DriverRequest& r, platform::DriverBuffer& small) { r.Esi = AddressOf(small); }},
      {"lock table straddling its buffer's end",
       [](RomInfoBuffers& b, DriverRequest& r, platform::DriverBuffer&) { r.Esi = AddressOf(b.lockTable) + 65 * 4 - 8; }},
      {"target block unregistered", [](RomInfoBuffers&, DriverRequest& r, platform::DriverBuffer&) { r.Edi = 0; }},
      {"F-segment target unregistered",
       [](RomInfoBuffers& b, DriverRequest&, platform::DriverBuffer&) { SetWordAt(b.targets, 0, 0xDEAD0000); }},
      {"text block unregistered",
       [](RomInfoBuffers& b, DriverRequest&, platform::DriverBuffer&) { SetWordAt(b.targets, 4, 0x0BAD0000); }},
      {"text target too small for the text",
       [](RomInfoBuffers& b, DriverRequest&, platform::DriverBuffer& small) { SetWordAt(b.textBlock, 0, AddressOf(small)); }},
  };
  WriteMachine("[MACHINE]\nROM_TYPE=SST 49LF008A\nLOCK_BIT_BASE=0x100\n");
  auto driver = StartDriver();
  for (const BadTarget& c : cases) {
    SCOPED_TRACE(c.name);
    RomInfoBuffers buffers;
    platform::DriverBuffer small(8);
    DriverRequest request = Call(0x9616, 0);
    request.Esi = AddressOf(buffers.lockTable);
    request.Edi = AddressOf(buffers.targets);
    c.breakIt(buffers, request, small);
    ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_FIRMWARE_CALL, &request));
    EXPECT_EQ(request.Status, kStatusNotSupported);
    EXPECT_EQ(request.Ah(), 0x87);
    EXPECT_EQ(request.Ecx, 0u) << "no description handed back";
    const std::vector<uint8_t> zeros(65 * 4, 0);
    EXPECT_EQ(std::memcmp(buffers.lockTable.Bytes(), zeros.data(), zeros.size()), 0);
    EXPECT_EQ(WordAt(buffers.fSegment, 0), 0u);
    EXPECT_EQ(buffers.romType.Bytes()[0], 0);
    EXPECT_EQ(std::memcmp(small.Bytes(), zeros.data(), 8), 0);
  }
}

TEST_F(NtRequestTest, GetRomInfoFailsAsTheMachineSays) {
  struct Case {
    const char* ini;
    uint32_t status;
    uint8_t ah;
  };
  const Case cases[] = {
      {"[FIRMWARE]\nROM_INFO=0\n", kStatusNotSupported, 0x86},
      {"[FIRMWARE]\nROM_INFO_AH=0x03\n", 0, 0x03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteMachine(c.ini);
    auto driver = StartDriver();
    RomInfoBuffers buffers;
    DriverRequest request = Call(0x9616, 0);
    request.Esi = AddressOf(buffers.lockTable);
    request.Edi = AddressOf(buffers.targets);
    ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_FIRMWARE_CALL, &request));
    EXPECT_EQ(request.Status, c.status);
    EXPECT_EQ(request.Ah(), c.ah);
    EXPECT_EQ(request.Ecx & 0xFF, 0u);
    EXPECT_EQ(WordAt(buffers.lockTable, 0), 0u);
  }
}

TEST_F(NtRequestTest, SmallQueriesAnswerFromTheMachine) {
  struct Case {
    const char* name;
    const char* ini;
    uint32_t eax, ebx;
    uint32_t status;
    uint8_t ah;
    uint32_t ebxOut, edxOut;  // checked when the call is carried out
  };
  const std::string digest = "[FIRMWARE]\nSETUP_PASSWORD_SHA256=" + Sha256Hex("x") + "\n";
  const Case cases[] = {
      {"setup password set", digest.c_str(), 0x9610, 0x0108, 0, 0, 0x0108, 0},
      {"no setup password", "", 0x9610, 0x0108, 0, 0x01, 0x0108, 0},
      {"ZSBI present", "[FIRMWARE]\nZSBI=1\n", 0x9610, 0, 0, 0, 0x0100, 0},
      {"ZSBI absent", "[FIRMWARE]\nZSBI=0\n", 0x9610, 0, kStatusNotSupported, 0x86, 0, 0},
      {"brand machine", "[FIRMWARE]\nBRAND=1\n", 0x9604, 0xF700, 0, 0, 0xF700, kBrandSignature},
      {"other brand", "[FIRMWARE]\nBRAND=0\n", 0x9604, 0xF700, kStatusNotSupported, 0x86, 0, 0},
      {"unknown function", "", 0x1234, 0, kStatusNotSupported, 0x86, 0, 0},
      {"unknown sub-function", "", 0x9604, 0x0001, kStatusNotSupported, 0x86, 0, 0},
      {"programming is no plain firmware call", "", 0x9616, 1, kStatusNotSupported, 0x86, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMachine(c.ini);
    auto driver = StartDriver();
    DriverRequest request = Call(c.eax, c.ebx);
    ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_FIRMWARE_CALL, &request));
    EXPECT_EQ(request.Status, c.status);
    EXPECT_EQ(request.Ah(), c.ah);
    EXPECT_EQ(request.Eax & 0xFFFF00FF, c.eax & 0xFFFF00FF) << "AL and the high word stay";
    if (c.status == 0) {
      EXPECT_EQ(request.Ebx, c.ebxOut);
      EXPECT_EQ(request.Edx, c.edxOut);
    }
  }
}

TEST_F(NtRequestTest, SetupPasswordMatchesOnlyTheDigestOfExactlyTheCountedKeys) {
  struct Case {
    const char* name;
    const char* ini;      // %s: the digest of "secret1"
    std::string keys;     // the buffer's bytes
    uint32_t ecx;         // the count (low 16 bits count)
    uint8_t ah;
  };
  const Case cases[] = {
      {"right keys", "[FIRMWARE]\nSETUP_PASSWORD_SHA256=%s\n", "secret1", 7, 0},
      {"upper-case digest", "[FIRMWARE]\nSETUP_PASSWORD_SHA256=%S\n", "secret1", 7, 0},
      {"count in the low 16 bits only", "[FIRMWARE]\nSETUP_PASSWORD_SHA256=%s\n", "secret1", 0xABCD0007, 0},
      {"wrong keys", "[FIRMWARE]\nSETUP_PASSWORD_SHA256=%s\n", "secret2", 7, 0x01},
      {"too few keys counted", "[FIRMWARE]\nSETUP_PASSWORD_SHA256=%s\n", "secret1", 6, 0x01},
      {"no setup password", "", "secret1", 7, 0x01},
      {"malformed digest matches nothing", "[FIRMWARE]\nSETUP_PASSWORD_SHA256=1234\n", "secret1", 7, 0x01},
  };
  std::string digest = Sha256Hex("secret1");
  std::string upper = digest;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ini = c.ini;
    if (auto at = ini.find("%s"); at != std::string::npos) ini.replace(at, 2, digest);
    if (auto at = ini.find("%S"); at != std::string::npos) ini.replace(at, 2, upper);
    WriteMachine(ini);
    auto driver = StartDriver();
    platform::DriverBuffer keys = BufferWith(std::vector<uint8_t>(c.keys.begin(), c.keys.end()));
    DriverRequest request = Call(0x9610, 0x0308);
    request.Ecx = c.ecx;
    request.Esi = AddressOf(keys);
    ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_FIRMWARE_CALL, &request));
    EXPECT_EQ(request.Ah(), c.ah);
  }
}

TEST_F(NtRequestTest, SetupPasswordRefusesKeysOutsideTheCallersBuffer) {
  WriteMachine("[FIRMWARE]\nSETUP_PASSWORD_SHA256=" + Sha256Hex("secret1") + "\n");
  auto driver = StartDriver();
  platform::DriverBuffer keys = BufferWith({'s', 'e', 'c', 'r', 'e', 't', '1'});
  const uint32_t addresses[][2] = {{AddressOf(keys), 8}, {AddressOf(keys) + 1, 7}, {0, 0}, {0xFFFFFFF0, 0x20}};
  for (const auto& [address, count] : addresses) {
    SCOPED_TRACE(address);
    DriverRequest request = Call(0x9610, 0x0308);
    request.Ecx = count;
    request.Esi = address;
    ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_FIRMWARE_CALL, &request));
    EXPECT_EQ(request.Status, kStatusNotSupported);
    EXPECT_EQ(request.Ah(), 0x87);
  }
}

TEST_F(NtRequestTest, CheckSupportFollowsSupported) {
  for (const auto& [ini, status] : {std::pair<const char*, uint32_t>{"[FIRMWARE]\nSUPPORTED=1\n", 0},
                                    {"[FIRMWARE]\nSUPPORTED=0\n", kStatusNotSupported},
                                    {"", 0}}) {
    SCOPED_TRACE(ini);
    WriteMachine(ini);
    auto driver = StartDriver();
    DriverRequest request;
    ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_CHECK_SUPPORT, &request));
    EXPECT_EQ(request.Status, status);
  }
}

TEST_F(NtRequestTest, ReadRomCopiesOnlyRangesInsideTheRomIntoTheCallersBuffer) {
  struct Case {
    const char* name;
    int64_t offset;      // from the ROM's physical address
    uint32_t length;
    uint32_t bufferSize;
    bool served;
  };
  const Case cases[] = {
      {"whole ROM", 0, kRomSize, kRomSize, true},
      {"one block in the middle", 0x10000, 0x10000, 0x10000, true},
      {"the last byte", kRomSize - 1, 1, 1, true},
      {"nothing at the end", kRomSize, 0, 1, true},
      {"past the end", 0x10, kRomSize, kRomSize, false},
      {"before the start", -0x10, 0x20, 0x20, false},
      {"destination too small", 0, 0x20, 0x1F, false},
      {"length wrapping the address space", 0x10, 0xFFFFFFF8, 0x20, false},
  };
  // Below the top of the address space, so that the end of the ROM has an address too.
  constexpr uint32_t physical = 0xFFE00000;
  const std::vector<uint8_t> rom = PatternRom(kBlocks, 3);
  WriteMachine("[MACHINE]\nPHYSICAL_ADDRESS=0xFFE00000\n", rom);
  auto driver = StartDriver();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::DriverBuffer destination(c.bufferSize);
    DriverRequest request;
    request.PhysAddress = static_cast<uint32_t>(physical + c.offset);
    request.DestBuffer = AddressOf(destination);
    request.Length = c.length;
    ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_READ_ROM, &request));
    if (c.served) {
      EXPECT_EQ(request.Status, 0u);
      EXPECT_EQ(request.Ebx, request.PhysAddress) << "the data word handed back";
      EXPECT_EQ(std::memcmp(destination.Bytes(), rom.data() + c.offset, c.length), 0);
    } else {
      EXPECT_EQ(request.Status, kStatusNotSupported);
      EXPECT_EQ(request.Ah(), 0x87);
      EXPECT_TRUE(std::all_of(destination.Bytes(), destination.Bytes() + c.bufferSize, [](uint8_t b) { return b == 0; }));
    }
  }
}

}  // namespace
}  // namespace zentrel::driver_testing
