// How often one update on flashrom's dummy programmer brings the programmer up and how
// much of the chip it reads, as the driver's "flashrom session" lines in events.log tell
// it; and the read-back after the write, read once and served piece by piece, with no
// writer let in between its pieces.
// The flashrom back end is built on Linux only.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/emulated_driver.h"
#include "driver/flash_backend.h"
#include "firmware/driver_records.h"
#include "platform/device/driver_address.h"
#include "records/run_state.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

constexpr uint64_t kMiB = 1u << 20;
// The updater's read-back piece.
constexpr uint32_t kPiece = 0x40000;

struct Session {
  uint64_t read = 0;
  uint64_t write = 0;
};

// The sessions events.log tells, in order; afterProgram: only those after the "program" line.
std::vector<Session> SessionsOf(const std::string& events, bool afterProgram) {
  std::vector<Session> sessions;
  std::istringstream lines(events);
  bool programmed = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("program ", 0) == 0) programmed = true;
    Session session;
    unsigned long long read = 0;
    unsigned long long write = 0;
    if (std::sscanf(line.c_str(), "flashrom session read=%llu write=%llu", &read, &write) != 2) continue;
    session.read = read;
    session.write = write;
    if (!afterProgram || programmed) sessions.push_back(session);
  }
  return sessions;
}

struct UpdateCase {
  const char* name;
  std::vector<std::string> mkrom;
  uint64_t region;
  uint64_t chip;
};

void PrintTo(const UpdateCase& c, std::ostream* out) { *out << c.name; }

class FlashromReadBackTest : public ::testing::TestWithParam<UpdateCase> {
 protected:
  void SetUp() override {
    ResetRunState();
    if (!driver::FlashromBuiltIn()) GTEST_SKIP() << "this build has no flashrom back end";
  }
};

TEST_P(FlashromReadBackTest, OneUpdateBringsTheProgrammerUpOncePerRequest) {
  const UpdateCase& c = GetParam();
  UpdateWorld world("corvane", Backend::Flashrom, c.mkrom);
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  const testing::ProcessResult result = world.RunSilent();
  ASSERT_EQ(result.exitStatus, 0) << Described(result);
  ASSERT_TRUE(world.Programmed()) << world.Events();

  // The driver's start (the probe and the layout's read), the ROM copy, the whole
  // chip's backup when the region is only part of it, the programming request (the
  // chip read before and after the write) and the read-back: one start-up each.
  const bool partOfChip = c.region < c.chip;
  const std::vector<Session> sessions = SessionsOf(world.Events(), false);
  EXPECT_EQ(sessions.size(), partOfChip ? 5u : 4u) << world.Events();
  uint64_t read = 0;
  for (const Session& session : sessions) read += session.read;
  EXPECT_EQ(read, 3 * c.region + (partOfChip ? 3 : 2) * c.chip) << world.Events();

  // The read-back after the write: one start-up, the region read once, nothing written.
  const std::vector<Session> readBack = SessionsOf(world.Events(), true);
  ASSERT_EQ(readBack.size(), 1u) << world.Events();
  EXPECT_EQ(readBack[0].read, c.region);
  EXPECT_EQ(readBack[0].write, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, FlashromReadBackTest,
    ::testing::Values(
        UpdateCase{"WholeFourMiBChip", {"--blocks", "64", "--chip", "SST25VF032B"}, 4 * kMiB, 4 * kMiB},
        UpdateCase{"OneMiBInFourMiBChip", {"--chip", "SST25VF032B"}, kMiB, 4 * kMiB},
        UpdateCase{"WholeOneMiBChip", {}, kMiB, kMiB}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

// Whether another process could take the chip image for a write now (flock, as a
// programming run takes it).
bool WriterCouldLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return locked;
}

class ReadBackPiecesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    if (!driver::FlashromBuiltIn()) GTEST_SKIP() << "this build has no flashrom back end";
    ASSERT_TRUE(world_.Ready());
    driver::DriverOptions options;
    options.recordEvents = true;
    std::string error;
    driver_ = driver::StartEmulatedDriver(world_.MachineDir(), memory_, options, &error);
    ASSERT_NE(driver_, nullptr) << error;
  }

  // One GetROMData request of [offset, offset + length) of the ROM into destination.
  bool ReadRom(uint32_t offset, uint32_t length, uint8_t* destination) {
    DriverRequest request;
    request.PhysAddress = driver_->Machine().physicalAddress + offset;
    request.DestBuffer = platform::DriverAddressOf(destination);
    request.Length = length;
    uint8_t bytes[sizeof(DriverRequest)];
    EncodeRecord(request, bytes);
    uint32_t returned = 0;
    uint32_t error = 0;
    if (!driver_->HandleIoControl(driver::DeviceFlavour::Nt, IOCTL_FLASH_READ_ROM, bytes, sizeof bytes, bytes,
                                  sizeof bytes, &returned, &error)) {
      return false;
    }
    return DecodeRecord<DriverRequest>(bytes).Status == 0;
  }

  size_t SessionCount() const { return SessionsOf(world_.Events(), false).size(); }

  // A 1 MiB BIOS in a 4 MiB chip with 4 KiB sectors.
  UpdateWorld world_{"corvane", Backend::Flashrom, {"--chip", "SST25VF032B"}};
  driver::ProcessDriverMemory memory_;
  std::unique_ptr<driver::EmulatedDriver> driver_;
};

TEST_F(ReadBackPiecesTest, PiecesComeFromOneReadAndNoWriterGetsBetweenThem) {
  const std::vector<uint8_t> rom = world_.Rom();
  const uint32_t size = static_cast<uint32_t>(rom.size());
  platform::DriverBuffer piece(kPiece);
  const size_t before = SessionCount();
  std::vector<uint8_t> read;
  for (uint32_t start = 0; start < size; start += kPiece) {
    ASSERT_TRUE(ReadRom(start, kPiece, piece.Bytes())) << world_.Events();
    read.insert(read.end(), piece.Bytes(), piece.Bytes() + kPiece);
    // Until the last piece the chip is shared with readers only.
    if (start + kPiece < size) EXPECT_FALSE(WriterCouldLock(world_.ChipPath())) << "after the piece at " << start;
  }
  EXPECT_TRUE(read == rom);
  EXPECT_TRUE(WriterCouldLock(world_.ChipPath())) << "the last piece lets the chip go";
  EXPECT_EQ(SessionCount(), before + 1) << world_.Events();
}

TEST_F(ReadBackPiecesTest, ARequestOtherThanTheNextPieceReadsTheChipAfresh) {
  const std::vector<uint8_t> rom = world_.Rom();
  platform::DriverBuffer piece(kPiece);
  const size_t before = SessionCount();
  ASSERT_TRUE(ReadRom(0, kPiece, piece.Bytes()));
  ASSERT_FALSE(WriterCouldLock(world_.ChipPath()));

  // The whole ROM in one request is no next piece: it reads the chip again, as it is
  // now, and lets the chip go when it is done.
  platform::DriverBuffer whole(rom.size());
  ASSERT_TRUE(ReadRom(0, static_cast<uint32_t>(rom.size()), whole.Bytes()));
  EXPECT_EQ(SessionCount(), before + 2) << world_.Events();
  EXPECT_TRUE(std::equal(rom.begin(), rom.end(), whole.Bytes()));
  EXPECT_TRUE(WriterCouldLock(world_.ChipPath()));

  // A piece that does not follow the last one is read afresh too.
  ASSERT_TRUE(ReadRom(0, kPiece, piece.Bytes()));
  ASSERT_TRUE(ReadRom(2 * kPiece, kPiece, piece.Bytes()));
  EXPECT_EQ(SessionCount(), before + 4) << world_.Events();
  EXPECT_TRUE(std::equal(rom.begin() + 2 * kPiece, rom.begin() + 3 * kPiece, piece.Bytes()));
  // Its own rest is kept until its last piece or the driver's end.
  EXPECT_FALSE(WriterCouldLock(world_.ChipPath()));
  driver_.reset();
  EXPECT_TRUE(WriterCouldLock(world_.ChipPath()));
}

}  // namespace
}  // namespace zentrel::e2e
#endif  // _WIN32
