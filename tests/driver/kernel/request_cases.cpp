// The table's cases: the firmware calls, the ROM and part requests, programming with
// its faults, restores, and the requests that are not the contract's.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <numeric>

#include "platform/trust/sha256.h"
#include "request_table.h"

namespace zentrel::request_table {

namespace {

constexpr uint32_t kNotSupported = 0xFFFFFFFF;
constexpr uint32_t kTallyBlock = 0x1000;
constexpr uint32_t kBootBlockOffset = kRomSize - 0x10000;

void SetWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> WordBytes(uint32_t value) {
  std::vector<uint8_t> bytes(4);
  SetWord(bytes, 0, value);
  return bytes;
}

std::vector<uint8_t> TextBytes(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

std::string Sha256Hex(const std::string& text) {
  const platform::Sha256Digest digest = platform::Sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::string hex;
  char pair[3];
  for (uint8_t byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

// What a write changed, counted plainly: bytes that differ, and 4 KiB blocks with one.
std::string Changed(const std::vector<uint8_t>& after, const std::vector<uint8_t>& before) {
  uint64_t bytes = 0;
  uint32_t blocks = 0;
  for (uint32_t block = 0; block < after.size() / kTallyBlock; ++block) {
    uint32_t here = 0;
    for (uint32_t i = block * kTallyBlock; i < (block + 1) * kTallyBlock; ++i) here += after[i] != before[i];
    bytes += here;
    blocks += here != 0;
  }
  return "changed=" + std::to_string(bytes) + " changed-blocks=" + std::to_string(blocks) + "/" +
         std::to_string(after.size() / kTallyBlock);
}

Sent Call(uint32_t eax, uint32_t ebx) {
  Sent sent;
  sent.code = IOCTL_FLASH_FIRMWARE_CALL;
  sent.record.Eax = eax;
  sent.record.Ebx = ebx;
  return sent;
}

// GetROMInfo wired as the updater wires it: 0 the lock-bit table, 1 the F segment
// word, 2 the ROM type text, 3 the text block naming 2, 4 the targets naming 1 and 3.
Sent Support(uint32_t code = IOCTL_FLASH_CHECK_SUPPORT) {
  Sent sent;
  sent.code = code;
  return sent;
}

Sent RomInfoCall() {
  Sent sent = Call(0x9616, 0);
  sent.record.Ecx = 0xAB00;  // only CL is the firmware's
  sent.record.Edx = 0xCD00;
  sent.buffers = {std::vector<uint8_t>(65 * 4), std::vector<uint8_t>(4), std::vector<uint8_t>(27),
                  std::vector<uint8_t>(8), std::vector<uint8_t>(12)};
  SetWord(sent.buffers[3], 0, BufferAddress(2));
  SetWord(sent.buffers[4], 0, BufferAddress(1));
  SetWord(sent.buffers[4], 4, BufferAddress(3));
  sent.record.Esi = BufferAddress(0);
  sent.record.Edi = BufferAddress(4);
  sent.record.FSegment = 0xF0000;
  return sent;
}

Sent PasswordCall(const std::string& keys) {
  Sent sent = Call(0x9610, 0x0208);
  sent.record.Ecx = static_cast<uint32_t>(keys.size());
  sent.record.Esi = BufferAddress(0);
  sent.buffers = {std::vector<uint8_t>(keys.begin(), keys.end())};
  return sent;
}

Sent ReadChip(uint8_t mode, uint32_t offset, uint32_t length) {
  Sent sent;
  sent.code = IOCTL_FLASH_READ_CHIP;
  sent.record.Mode1 = mode;
  sent.record.PhysAddress = offset;
  sent.record.Length = length;
  sent.record.DestBuffer = BufferAddress(0);
  sent.buffers = {std::vector<uint8_t>(length)};
  return sent;
}

Sent Restore(const std::vector<uint8_t>& backup) {
  Sent sent;
  sent.code = IOCTL_FLASH_RESTORE_ROM;
  sent.record.ImageBuffer = BufferAddress(0);
  sent.record.Length = static_cast<uint32_t>(backup.size());
  sent.buffers = {backup};
  return sent;
}

std::string Line(const char* title, uint32_t status, uint32_t ah) {
  char text[128];
  std::snprintf(text, sizeof text, "request title=%s status=0x%x ah=0x%x", title, status, ah);
  return text;
}

std::string ProgramLine(uint32_t ecx, uint32_t ah, bool written, const std::string& rest = "") {
  char text[128];
  std::snprintf(text, sizeof text, "program ecx=0x%x length=%u ah=0x%x written=%d module=0x%x", ecx, kRomSize, ah,
                written ? 1 : 0, BufferAddress(0) + kModuleOffset);
  return text + (rest.empty() ? "" : " " + rest);
}

std::vector<uint8_t> WithInverted(std::vector<uint8_t> bytes, uint32_t at) {
  bytes[at] = static_cast<uint8_t>(~bytes[at]);
  return bytes;
}

std::vector<Case> MakeTable() {
  const std::vector<uint8_t> rom = PatternRom(kBlocks, 1);
  const std::vector<uint8_t> image = PatternRom(kBlocks, 2);
  std::vector<uint8_t> belowBootBlock = rom;
  std::copy(image.begin(), image.begin() + kBootBlockOffset, belowBootBlock.begin());
  const Sent readAll = ReadRomRequest(kPhysical, kRomSize, kRomSize);
  std::vector<Case> table;

  // The firmware calls.
  {
    Sent sent = Call(0, 0);
    sent.record.FSegment = 0xFFFFFFFF;
    sent.record.Eax = 0xABCD0000;  // only AX names the query
    table.push_back({"the F segment query answers the configured segment", "[MACHINE]\nF_SEGMENT=0xE0000\n", true,
                     {}, sent,
                     {true, 0, 0, 0,
                      {{offsetof(DriverRequest, FSegment), 0xE0000}, {offsetof(DriverRequest, Eax), 0xABCD0000}},
                      {}, {Line("GetROMInfo_Pre", 0, 0)}}});
  }
  {
    std::vector<uint8_t> locks(65 * 4);
    for (uint32_t i = 0; i < kBlocks; ++i) SetWord(locks, 4 * i, 0xFFB00002u + i * 0x10000);
    table.push_back(
        {"GetROMInfo describes the ROM and writes through its targets",
         "[MACHINE]\nFLAGS=0x1A\nLOCK_BIT_BASE=0xFFB00002\nROM_INFO_EBX=0x1234\nROM_TYPE=SST 49LF008A\nF_SEGMENT=0xF0000\n",
         true, {}, RomInfoCall(),
         {true, 0, 0, 0,
          {{offsetof(DriverRequest, Ecx), 0xAB00 | kBlocks}, {offsetof(DriverRequest, Edx), 0xCD1A},
           {offsetof(DriverRequest, Edi), kPhysical}, {offsetof(DriverRequest, Ebx), 0x1234}},
          {{0, 0, locks}, {1, 0, WordBytes(0xF0000)}, {2, 0, TextBytes("SST 49LF008A")}},
          {Line("GetROMInfo", 0, 0)}}});
  }
  table.push_back({"the ROM type text is cut to 26 characters and its NUL",
                   "[MACHINE]\nROM_TYPE=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n", true, {}, RomInfoCall(),
                   {true, 0, 0, 0, {}, {{2, 0, TextBytes("ABCDEFGHIJKLMNOPQRSTUVWXYZ")}}, {Line("GetROMInfo", 0, 0)}}});
  {
    Sent sent = RomInfoCall();
    sent.record.Edi = 0x0BAD0000;  // no buffer of the caller's
    table.push_back({"GetROMInfo with a target outside the caller's buffers writes nothing", "", true, {}, sent,
                     {true, 0, kNotSupported, 0x87, {}, {{0, 0, std::vector<uint8_t>(65 * 4)}},
                      {Line("GetROMInfo", kNotSupported, 0x87)}}});
  }
  table.push_back({"a firmware that does not describe its ROM", "[FIRMWARE]\nROM_INFO=0\n", true, {}, RomInfoCall(),
                   {true, 0, kNotSupported, 0x86, {}, {}, {Line("GetROMInfo", kNotSupported, 0x86)}}});
  table.push_back({"GetROMInfo's completion code from ROM_INFO_AH", "[FIRMWARE]\nROM_INFO_AH=0x5\n", true, {},
                   RomInfoCall(), {true, 0, 0, 0x5, {}, {}, {Line("GetROMInfo", 0, 0x5)}}});
  const std::string password = "[FIRMWARE]\nSETUP_PASSWORD_SHA256=" + Sha256Hex("secret") + "\n";
  table.push_back({"the setup password's keys are accepted", password, true, {}, PasswordCall("secret"),
                   {true, 0, 0, 0, {}, {}, {Line("SetChkSetupPasswd", 0, 0)}}});
  table.push_back({"other keys are refused", password, true, {}, PasswordCall("secreT"),
                   {true, 0, 0, 0x1, {}, {}, {Line("SetChkSetupPasswd", 0, 0x1)}}});
  table.push_back({"a digest that is not one opens nothing", "[FIRMWARE]\nSETUP_PASSWORD_SHA256=12ab\n", true, {},
                   PasswordCall("secret"), {true, 0, 0, 0x1, {}, {}, {Line("SetChkSetupPasswd", 0, 0x1)}}});
  table.push_back({"AskSetupPasswd: a password is set", password, true, {}, Call(0x9610, 0x0108),
                   {true, 0, 0, 0, {}, {}, {Line("AskSetupPasswd", 0, 0)}}});
  table.push_back({"AskSetupPasswd: none is set", "", true, {}, Call(0x9610, 0x0108),
                   {true, 0, 0, 0x1, {}, {}, {Line("AskSetupPasswd", 0, 0x1)}}});
  table.push_back({"ZSBICheck answers the interface revision", "", true, {}, Call(0x9610, 0xABCD0000),
                   {true, 0, 0, 0, {{offsetof(DriverRequest, Ebx), 0xABCD0100}}, {}, {Line("ZSBICheck", 0, 0)}}});
  table.push_back({"ZSBICheck on a firmware without it", "[FIRMWARE]\nZSBI=0\n", true, {}, Call(0x9610, 0),
                   {true, 0, kNotSupported, 0x86, {}, {}, {Line("ZSBICheck", kNotSupported, 0x86)}}});
  table.push_back({"AskIsTavikModel answers the brand signature", "[FIRMWARE]\nBRAND=1\n", true, {},
                   Call(0x9604, 0xF700),
                   {true, 0, 0, 0, {{offsetof(DriverRequest, Edx), kBrandSignature}}, {},
                    {Line("AskIsTavikModel", 0, 0)}}});
  table.push_back({"an unknown function", "", true, {}, Call(0x1234, 0),
                   {true, 0, kNotSupported, 0x86, {}, {}, {Line("unknown", kNotSupported, 0x86)}}});
  table.push_back({"programming as a plain firmware call is an unknown function", "", true, {}, Call(0x9616, 1),
                   {true, 0, kNotSupported, 0x86, {}, {}, {Line("unknown", kNotSupported, 0x86)}}});

  // The ROM, the part and the support check.
  table.push_back({"GetROMData copies the ROM and hands back where it was read", "", true, {}, readAll,
                   {true, 0, 0, 0, {{offsetof(DriverRequest, Ebx), kPhysical}}, {{0, 0, rom}},
                    {Line("GetROMData", 0, 0)}}});
  table.push_back({"GetROMData of a range inside the ROM", "", true, {}, ReadRomRequest(kPhysical + 0x10010, 0x20, 0x20),
                   {true, 0, 0, 0, {}, {{0, 0, std::vector<uint8_t>(rom.begin() + 0x10010, rom.begin() + 0x10030)}},
                    {Line("GetROMData", 0, 0)}}});
  table.push_back({"GetROMData below the ROM's window", "", true, {}, ReadRomRequest(kPhysical - 1, 0x10, 0x10),
                   {true, 0, kNotSupported, 0x87, {}, {}, {Line("GetROMData", kNotSupported, 0x87)}}});
  table.push_back({"GetROMData past the caller's buffer", "", true, {}, ReadRomRequest(kPhysical, kRomSize, kRomSize - 1),
                   {true, 0, kNotSupported, 0x87, {}, {}, {Line("GetROMData", kNotSupported, 0x87)}}});
  table.push_back({"the machine supports the program", "", true, {}, Support(),
                   {true, 0, 0, 0, {}, {}, {Line("Check Support Zentrel", 0, 0)}}});
  table.push_back({"a machine that does not support it", "[FIRMWARE]\nSUPPORTED=0\n", true, {},
                   Support(),
                   {true, 0, kNotSupported, 0, {}, {}, {Line("Check Support Zentrel", kNotSupported, 0)}}});
  table.push_back({"GetChipData describes the part and names it (the ROM file has no name)", "", true, {},
                   ReadChip(1, 0, 16),
                   {true, 0, 0, 0,
                    {{offsetof(DriverRequest, Ebx), kRomSize}, {offsetof(DriverRequest, Ecx), 0},
                     {offsetof(DriverRequest, Edx), kRomSize}},
                    {{0, 0, {0}}}, {Line("GetChipData", 0, 0)}}});
  table.push_back({"GetChipData reads any range of the part", "", true, {}, ReadChip(0, 0x30000, 0x100),
                   {true, 0, 0, 0, {}, {{0, 0, std::vector<uint8_t>(rom.begin() + 0x30000, rom.begin() + 0x30100)}},
                    {Line("GetChipData", 0, 0)}}});
  table.push_back({"GetChipData past the part", "", true, {}, ReadChip(0, kRomSize - 0x10, 0x20),
                   {true, 0, kNotSupported, 0x87, {}, {}, {Line("GetChipData", kNotSupported, 0x87)}}});

  // Programming.
  table.push_back({"programming keeps the boot block unless asked to write it", "", true, {readAll}, ProgramRequest(0, image),
                   {true, 0, 0, 0, {}, {},
                    {ProgramLine(0, 0, true, Changed(belowBootBlock, rom)), Line("Program Flash ROM", 0, 0)},
                    RomAfter::ImageBelowBootBlock}});
  table.push_back({"programming with ECX bit 0 writes the boot block too", "", true, {readAll}, ProgramRequest(1, image),
                   {true, 0, 0, 0, {}, {}, {ProgramLine(1, 0, true, Changed(image, rom)), Line("Program Flash ROM", 0, 0)},
                    RomAfter::Image}});
  {
    std::vector<uint8_t> noModule = image;
    noModule[kModuleOffset] = 'X';
    table.push_back({"no flash module at the module's address", "", true, {}, ProgramRequest(1, noModule),
                     {true, 0, 0, 0x86, {}, {}, {ProgramLine(1, 0x86, false), Line("Program Flash ROM", 0, 0x86)}}});
  }
  table.push_back({"the firmware's own programming failure (PROGRAM_AH)", "[FIRMWARE]\nPROGRAM_AH=0x42\n", true, {},
                   ProgramRequest(1, image),
                   {true, 0, 0, 0x42, {}, {}, {ProgramLine(1, 0x42, false), Line("Program Flash ROM", 0, 0x42)}}});
  {
    Sent sent = ProgramRequest(1, image);
    sent.record.Esi = 0x0BAD0000;
    table.push_back({"a parameter block outside the caller's buffers", "", true, {}, sent,
                     {true, 0, kNotSupported, 0x87, {}, {},
                      {ProgramLine(1, 0x87, false), Line("Program Flash ROM", kNotSupported, 0x87)}}});
  }
  {
    Sent sent = ProgramRequest(1, image);
    sent.buffers[0].resize(kRomSize - 1);
    table.push_back({"an image buffer shorter than the length", "", true, {}, sent,
                     {true, 0, kNotSupported, 0x87, {}, {},
                      {ProgramLine(1, 0x87, false), Line("Program Flash ROM", kNotSupported, 0x87)}}});
  }
  {
    const std::vector<uint8_t> corrupted = WithInverted(image, 0x100);
    table.push_back({"a write that reads back wrong is put back (CORRUPT_WRITE)", "[FAULTS]\nCORRUPT_WRITE=0x100\n",
                     true, {readAll}, ProgramRequest(1, image),
                     {true, 0, 0, 0x8A, {}, {},
                      {ProgramLine(1, 0x8A, false,
                                   Changed(corrupted, rom) +
                                       " rom=restored error=the part reads back other bytes than written from 0x100 to "
                                       "0x100"),
                       Line("Program Flash ROM", 0, 0x8A)}}});
    table.push_back({"a write put back wrong too leaves the part damaged, and says where",
                     "[FAULTS]\nCORRUPT_WRITE=0x100\nCORRUPT_RESTORE=0x200\n", true, {readAll}, ProgramRequest(1, image),
                     {true, 0, 0, 0x89, {{offsetof(DriverRequest, Ebx), 0x200}, {offsetof(DriverRequest, Edi), 0x200}},
                      {},
                      {ProgramLine(1, 0x89, false,
                                   Changed(corrupted, rom) +
                                       " rom=damaged differs=0x200-0x200 error=the part reads back other bytes than "
                                       "written from 0x100 to 0x100"),
                       Line("Program Flash ROM", 0, 0x89)},
                      RomAfter::Inverted}});
  }

  // Restoring a backup.
  table.push_back({"a backup of the ROM's size is written back", "", true, {}, Restore(image),
                   {true, 0, 0, 0, {}, {},
                    {"restore length=262144 ah=0x0 differed=" +
                         std::to_string(std::inner_product(image.begin(), image.end(), rom.begin(), uint64_t{0},
                                                           std::plus<>(), std::not_equal_to<>())),
                     Line("Restore Flash ROM", 0, 0)},
                    RomAfter::Image}});
  table.push_back({"a backup of another size is refused", "", true, {},
                   Restore(std::vector<uint8_t>(0x1000)),
                   {true, 0, kNotSupported, 0x87, {}, {},
                    {"restore length=4096 ah=0x87 differed=0", Line("Restore Flash ROM", kNotSupported, 0x87)}}});

  // Faults, and requests that are not the contract's.
  table.push_back({"FAIL_REQUEST fails a listed request with its error", "[FAULTS]\nFAIL_REQUEST=getromdata:5, ZSBICheck\n",
                   true, {}, readAll, {false, 5, 0, 0, {}, {}, {"request title=GetROMData error=5"}}});
  table.push_back({"FAIL_REQUEST without a number fails with ERROR_GEN_FAILURE",
                   "[FAULTS]\nFAIL_REQUEST=GetROMData:5, ZSBICheck\n", true, {}, Call(0x9610, 0),
                   {false, 31, 0, 0, {}, {}, {"request title=ZSBICheck error=31"}}});
  table.push_back({"FAIL_REQUEST of a programming request leaves the ROM", "[FAULTS]\nFAIL_REQUEST=Program Flash ROM:0x1F\n",
                   true, {}, ProgramRequest(1, image),
                   {false, 31, 0, 0, {}, {}, {"request title=Program Flash ROM error=31"}}});
  table.push_back({"a control code the device does not know", "", true, {}, Support(0x222004),
                   {false, 1, 0, 0, {}, {}, {"request title=invalid code=0x222004 in=84 out=84 error=1"}}});
  {
    Sent sent = Support();
    sent.inSize = 80;
    table.push_back({"a record of the wrong size", "", true, {}, sent,
                     {false, 87, 0, 0, {}, {}, {"request title=invalid code=0x222018 in=80 out=84 error=87"}}});
  }
  {
    Case changed{"a ROM changed since it was read is not programmed", "", true, {readAll}, ProgramRequest(1, image),
                 {false, 1306, 0, 0, {}, {},
                  {ProgramLine(1, 0x88, false, "refused=rom-changed error=the ROM no longer holds what was read from it"),
                   "request title=Program Flash ROM error=1306"},
                  RomAfter::Replacement}};
    changed.replaceRomFirst = true;
    table.push_back(changed);
  }
  table.push_back({"a machine whose ROM file is not there does not start", "[MACHINE]\nROM=other.bin\n", false, {},
                   Support(), {}});
  return table;
}

}  // namespace

Sent ReadRomRequest(uint32_t physical, uint32_t length, uint32_t room) {
  Sent sent;
  sent.code = IOCTL_FLASH_READ_ROM;
  sent.record.PhysAddress = physical;
  sent.record.Length = length;
  sent.record.DestBuffer = BufferAddress(0);
  sent.buffers = {std::vector<uint8_t>(room)};
  return sent;
}

Sent ProgramRequest(uint32_t ecx, const std::vector<uint8_t>& image, uint32_t length) {
  Sent sent;
  sent.code = IOCTL_FLASH_PROGRAM_ROM;
  sent.buffers = {image, std::vector<uint8_t>(65 * 4), std::vector<uint8_t>(24)};
  SetWord(sent.buffers[2], 0, BufferAddress(0));
  SetWord(sent.buffers[2], 8, BufferAddress(1));
  DriverRequest& r = sent.record;
  r.Eax = 0x9616;
  r.Ebx = 1;
  r.Ecx = ecx;
  r.Edx = 0x1000;
  r.Esi = BufferAddress(2);
  r.ImageBuffer = BufferAddress(0);
  r.Length = length;
  r.ProgramModule = BufferAddress(0) + kModuleOffset;
  r.LockTable = BufferAddress(1);
  return sent;
}

const std::vector<Case>& Table() {
  static const std::vector<Case> table = MakeTable();
  return table;
}

}  // namespace zentrel::request_table
