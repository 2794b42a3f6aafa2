// What only the kernel driver's request core shows (the table of request_table_test.cpp
// holds it to the Linux module): its records read at the updater's offsets, its reading
// of machine.ini against the Linux module's, its own SHA-256, the frames it answers and
// refuses, and the faults of its files.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "description_parity.h"
#include "driver/kernel/contract_records.h"
#include "driver/kernel/frame_service.h"
#include "driver/kernel/sha256_digest.h"
#include "firmware/driver_records.h"
#include "platform/device/flash_codec.h"
#include "platform/trust/sha256.h"
#include "posix_machine_files.h"
#include "request_table.h"
#include "support/temp_folder.h"

namespace zentrel::kernel_testing {
namespace {

namespace codec = flash_codec;
namespace table = request_table;

// The kernel reads the records by offset; they are the updater's.
static_assert(kernel::kRecordSize == sizeof(DriverRequest));
static_assert(kernel::kStatus == offsetof(DriverRequest, Status) && kernel::kEax == offsetof(DriverRequest, Eax));
static_assert(kernel::kEbx == offsetof(DriverRequest, Ebx) && kernel::kEcx == offsetof(DriverRequest, Ecx));
static_assert(kernel::kEdx == offsetof(DriverRequest, Edx) && kernel::kEsi == offsetof(DriverRequest, Esi));
static_assert(kernel::kEdi == offsetof(DriverRequest, Edi) && kernel::kMode1 == offsetof(DriverRequest, Mode1));
static_assert(kernel::kPhysAddress == offsetof(DriverRequest, PhysAddress));
static_assert(kernel::kImageBuffer == offsetof(DriverRequest, ImageBuffer));
static_assert(kernel::kDestBuffer == offsetof(DriverRequest, DestBuffer));
static_assert(kernel::kLength == offsetof(DriverRequest, Length));
static_assert(kernel::kProgramModule == offsetof(DriverRequest, ProgramModule));
static_assert(kernel::kLockTable == offsetof(DriverRequest, LockTable));
static_assert(kernel::kFSegment == offsetof(DriverRequest, FSegment));
static_assert(kernel::kFirmwareCall == IOCTL_FLASH_FIRMWARE_CALL && kernel::kReadRom == IOCTL_FLASH_READ_ROM);
static_assert(kernel::kProgramRom == IOCTL_FLASH_PROGRAM_ROM && kernel::kCheckSupport == IOCTL_FLASH_CHECK_SUPPORT);
static_assert(kernel::kReadChip == IOCTL_FLASH_READ_CHIP && kernel::kRestoreRom == IOCTL_FLASH_RESTORE_ROM);
static_assert(kernel::kBrandSignature == kBrandSignature && kernel::kStatusNotSupported == kStatusNotSupported);

TEST(KernelMachineDescriptionTest, ReadsMachineIniAsTheLinuxModuleDoes) {
  const std::string digest(64, 'a');
  const std::string texts[] = {
      "",
      "[MACHINE]\nROM=other.bin\nPHYSICAL_ADDRESS=0xFFF00000\nFLAGS=0x1A\nROM_TYPE=SST 49LF008A\n",
      "\xEF\xBB\xBF[machine]\r\n  rom = \"quoted.bin\" \r\nflags=26\r\nF_SEGMENT=0xe0000\r\n",
      "[MACHINE]\nROM=../escape.bin\nFLAGS=0x100\nLOCK_BIT_BASE=-1\nROM_INFO_EBX=0x1234\n",
      "[MACHINE]\nROM=a/b\n[MACHINE]\nFLAGS=0x08\n",  // only the first section of a name counts
      "[MACHINE]\nROM_TYPE=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\nROM=\n",
      std::string("[MACHINE]\nROM_TYPE=a\0b\nFLAGS=0x10\n", 35),
      "[FIRMWARE]\nSUPPORTED=0\nROM_INFO=2\nROM_INFO_AH=0x87\nZSBI=0\nBRAND=1\nPROGRAM_AH=0x42\n",
      "[FIRMWARE]\nSETUP_PASSWORD_SHA256=" + digest + "\n",
      "[FIRMWARE]\nSETUP_PASSWORD_SHA256= " + digest + "0\n",
      "[FIRMWARE]\nSETUP_PASSWORD_SHA256\n",
      "[FLASH]\nBACKEND=Emulated\n",
      "[FLASH]\nBACKEND= emulated \n",
      "[FLASH]\nBACKEND=flashrom\n",
      "[FAULTS]\nFAIL_REQUEST=GetROMData:5, zsbicheck ,Program Flash ROM:0,GetROMInfo:x,:7,GetROMData:0x1F\n",
      "[FAULTS]\nSERVICE_START_MS=1500\nPROGRAM_MS=0x10\nCORRUPT_WRITE=0x100\nCORRUPT_RESTORE=4294967295\n",
      "[FAULTS]\nPROGRAM_MS=4294967296\nCORRUPT_WRITE=\n",
      "[FAULTS\nFAIL_REQUEST=GetROMData\n[ FAULTS ]\nFAIL_REQUEST = GetROMData : 9 \n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DescriptionDifference(text), "");
  }
}

TEST(KernelSha256Test, DigestsAsTheSystemsLibrary) {
  std::vector<uint8_t> bytes(1 << 20);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  for (size_t length : {0, 1, 55, 56, 63, 64, 65, 119, 1000, 1 << 20}) {
    SCOPED_TRACE(length);
    const platform::Sha256Digest expected = platform::Sha256(bytes.data(), length);
    const kernel::Digest digest = kernel::DigestOf(bytes.data(), length);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), digest.bytes));
  }
}

// The frame service on a machine of the table's, through the POSIX files.
class KernelFrameTest : public ::testing::Test {
 protected:
  void Start(const std::string& ini) {
    table::WriteMachine(machine_.path(), ini);
    ASSERT_TRUE(files_.Open(machine_.path()));
    char reason[256];
    uint32_t startMs = 0;
    ASSERT_EQ(ZentrelStartMachine(files_.Files(), reason, sizeof reason, &startMs), 1) << reason;
  }
  uint32_t Serve(std::vector<uint8_t> frame, std::vector<uint8_t>* reply, uint32_t room = 1 << 20) {
    reply->assign(room, 0);
    const uint32_t length = ZentrelServeFlashFrame(frame.data(), static_cast<uint32_t>(frame.size()), reply->data(), room);
    reply->resize(length);
    return length;
  }
  table::Answered Send(const table::Sent& sent) {
    std::vector<uint8_t> reply;
    Serve(table::FrameOf(sent), &reply);
    table::Answered answered;
    EXPECT_TRUE(table::AnswerOf(sent, reply, &answered));
    return answered;
  }
  std::vector<std::string> Events() const { return table::ReadLines(machine_ / "events.log"); }
  std::vector<uint8_t> Rom() const { return table::ReadFileBytes(machine_ / "rom.bin"); }

  testing::TempFolder machine_{"zentrel-kernel"};
  PosixMachineFiles files_;
};

table::Sent ProgramAll(const std::vector<uint8_t>& image) { return table::ProgramRequest(1, image); }

TEST_F(KernelFrameTest, WhatIsNotAFrameGetsNoReplyAndAReplyNeverPassesItsRoom) {
  Start("");
  table::Sent support;
  support.code = IOCTL_FLASH_CHECK_SUPPORT;
  const std::vector<uint8_t> frame = table::FrameOf(support);
  std::vector<uint8_t> garbled = frame;
  garbled[0] ^= 0xFF;
  std::vector<uint8_t> longer = frame;
  longer.push_back(0);
  std::vector<uint8_t> cut(frame.begin(), frame.end() - 1);
  std::vector<uint8_t> reply;
  for (const std::vector<uint8_t>* bad : {&garbled, &longer, &cut}) EXPECT_EQ(Serve(*bad, &reply), 0u);
  const uint32_t before = tracedRequests;
  const uint32_t whole = Serve(frame, &reply);
  EXPECT_GT(whole, 0u);
  EXPECT_EQ(tracedRequests, before + 1) << "each request is traced";
  EXPECT_EQ(Serve(frame, &reply, whole - 1), 0u) << "a reply that does not fit is not written";
  EXPECT_EQ(files_.outstanding, 0);

  std::vector<uint8_t> open(codec::kHeaderSize);
  ASSERT_EQ(codec::EncodeOpen(open.data(), codec::kHeaderSize), codec::kHeaderSize);
  ASSERT_GT(Serve(open, &reply), 0u);
  codec::Reply answer{};
  ASSERT_TRUE(codec::DecodeReply(reply.data() + codec::kHeaderSize, static_cast<uint32_t>(reply.size()) - 16, &answer));
  EXPECT_EQ(answer.succeeded, 1u);
}

TEST_F(KernelFrameTest, ABufferThatTravelsBackOnlyIsZeroedAndFilled) {
  Start("");
  // GetROMData into a buffer whose bytes the caller does not send.
  uint8_t record[sizeof(DriverRequest)];
  DriverRequest request;
  request.PhysAddress = table::kPhysical;
  request.Length = 0x100;
  request.DestBuffer = table::BufferAddress(0);
  EncodeRecord(request, record);
  codec::Request r{};
  r.code = IOCTL_FLASH_READ_ROM;
  r.inSize = r.outSize = sizeof record;
  r.input = record;
  r.bufferCount = 1;
  r.spans[0] = {table::BufferAddress(0), 0x100, codec::Direction::Out};
  std::vector<uint8_t> frame(codec::RequestFrameSize(r));
  ASSERT_EQ(codec::EncodeRequest(r, frame.data(), static_cast<uint32_t>(frame.size())), frame.size());
  std::vector<uint8_t> reply;
  ASSERT_GT(Serve(frame, &reply), 0u);
  codec::Reply answer{};
  ASSERT_TRUE(codec::DecodeReply(reply.data() + codec::kHeaderSize, static_cast<uint32_t>(reply.size()) - 16, &answer));
  ASSERT_EQ(answer.succeeded, 1u);
  ASSERT_NE(answer.bytes[0], nullptr);
  const std::vector<uint8_t> rom = table::PatternRom(table::kBlocks, 1);
  EXPECT_TRUE(std::equal(rom.begin(), rom.begin() + 0x100, answer.bytes[0]));
  EXPECT_EQ(files_.outstanding, 0) << "the buffer's memory is given back";
}

TEST_F(KernelFrameTest, ProgrammingTakesTheMachinesTime) {
  Start("[FAULTS]\nPROGRAM_MS=250\n");
  const table::Answered answered = Send(ProgramAll(table::PatternRom(table::kBlocks, 2)));
  ASSERT_TRUE(answered.succeeded);
  EXPECT_EQ(answered.reply.Ah(), 0);
  EXPECT_EQ(files_.sleeps, std::vector<uint32_t>{250});
}

TEST_F(KernelFrameTest, AROMFileThatCannotBeReplacedIsLeftAsItWasAndSaysWhy) {
  Start("");
  files_.allowReplace = [](const char*) { return false; };
  const table::Answered answered = Send(ProgramAll(table::PatternRom(table::kBlocks, 2)));
  ASSERT_TRUE(answered.succeeded);
  EXPECT_EQ(answered.reply.Status, 0u);
  EXPECT_EQ(answered.reply.Ah(), 0x88) << "the part holds its old bytes";
  EXPECT_TRUE(Rom() == table::PatternRom(table::kBlocks, 1));
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "program ecx=0x1 length=262144 ah=0x88 written=0 module=0x80001000 changed=0 "
                       "changed-blocks=0/64 rom=unchanged error=the ROM file " +
                           machine_.path() + "/rom.bin could not be replaced");
  EXPECT_EQ(files_.outstanding, 0);
}

TEST_F(KernelFrameTest, AnEventsLogThatIsNoFileKeepsNoRequestFromItsAnswer) {
  Start("");
  std::filesystem::create_directory(machine_ / "events.log");
  table::Sent support;
  support.code = IOCTL_FLASH_CHECK_SUPPORT;
  const table::Answered answered = Send(support);
  EXPECT_TRUE(answered.succeeded);
  EXPECT_EQ(answered.reply.Status, 0u);
  EXPECT_TRUE(std::filesystem::is_directory(machine_ / "events.log"));
}

}  // namespace
}  // namespace zentrel::kernel_testing
