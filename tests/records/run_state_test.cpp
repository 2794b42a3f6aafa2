#include "records/run_state.h"

#include <gtest/gtest.h>

#include "records/bios_image.h"

namespace zentrel {
namespace {

TEST(RunState, ResetClearsEveryRecord) {
  RunOptions.keepDmiData = 1;
  RunStatus = 0x200000;
  ExitCode = 9;
  ProgramFlags = 0x4000;
  RomInfo.size = 65536;
  ImageRecord.size = 7;
  ResetRunState();
  EXPECT_EQ(RunOptions.keepDmiData, 0);
  EXPECT_EQ(RunStatus, 0u);
  EXPECT_EQ(ExitCode, 0);
  EXPECT_EQ(ProgramFlags, 0u);
  EXPECT_EQ(RomInfo.size, 0u);
  EXPECT_EQ(ImageRecord.size, 0u);
}

TEST(RunState, AwardBitWinsOverPhoenix) {
  EXPECT_EQ(layout::Of(0x18), layout::Kind::Award);
  EXPECT_EQ(layout::Of(0x10), layout::Kind::Phoenix);
  EXPECT_EQ(layout::Of(0x02), layout::Kind::Corvane);
}

}  // namespace
}  // namespace zentrel
