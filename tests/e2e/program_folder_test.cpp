// Where the program finds its own files: the folder it runs from, whatever the
// folders above it and the program itself are called.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/run_state.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

class ProgramFolderTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ResetRunState(); }
};

// The folder, and a folder above it, carry the program's own name: the settings and
// the driver beside the program are still the ones used.
TEST_P(ProgramFolderTest, SettingsAndDriverAreFoundBesideTheProgram) {
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  world.UseProgramFolder(GetParam());
  ASSERT_TRUE(world.MakeProgram(std::nullopt, "zentrel"));
  // Observable only when this file is read: a restart after programming.
  ASSERT_TRUE(world.WriteSettings("[FUNCTION]\nREBOOT=1\n"));

  // A switch keeps the image's restart position from overriding the settings' restart.
  const testing::ProcessResult result = world.RunSilent({"/ENB"});
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(world.Programmed()) << world.Events();
  EXPECT_TRUE(world.RestartRequested("0x6")) << world.Events();
}

INSTANTIATE_TEST_SUITE_P(Folders, ProgramFolderTest,
                         ::testing::Values("zentrel", "zentrel/tools/zentrel", "ZENTREL/bin"));

}  // namespace
}  // namespace zentrel::e2e
