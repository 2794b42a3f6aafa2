// Damage to the seal or to what it covers, through the real program: a flipped bit in a
// seal tag or field, a tag wiped whole, a changed option string. None of it runs as an
// unsealed program or flashes with keep choices other than the maker's: each is "Image
// is damaged" (146) and the ROM is not touched.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "records/run_state.h"
#include "image/image_seal.h"
#include "image/marker_scan.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;

// Where the parts of a combined program stand, counted from its end.
struct ProgramParts {
  size_t seal;
  size_t header;
};

ProgramParts PartsOf(const UpdateWorld& world, const std::string& program) {
  const size_t image = static_cast<size_t>(fs::file_size(world.NewImagePath()));
  const size_t marker = program.size() - image - kHeaderLength - kMarkerLineLength;
  return {marker - kSealLength, marker + kMarkerLineLength};
}

testing::ProcessResult RunDamaged(const UpdateWorld& world, const std::string& program) {
  EXPECT_TRUE(testing::WriteTextFile(world.ProgramPath(), program));
  ::chmod(world.ProgramPath().c_str(), 0755);
  UpdateWorld::Launch launch;
  launch.arguments = {"/SILENT"};
  launch.environment["ZENTREL_DEBUG"] = "1";
  return world.Run(launch);
}

void ExpectDamaged(const UpdateWorld& world, const testing::ProcessResult& result) {
  EXPECT_EQ(result.exitStatus, 146) << Described(result);
  EXPECT_NE(result.standardError.find("Image is damaged"), std::string::npos) << Described(result);
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
}

struct SealDamage {
  const char* name;
  size_t offset;  // into the seal
  uint8_t flip;   // the bits changed; 0: the four bytes there zeroed
};

class SealDamageTest : public ::testing::TestWithParam<SealDamage> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(SealDamageTest, IsDamageNeverAnUnsealedProgram) {
  const SealDamage& c = GetParam();
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  // Options unlike the defaults: nothing kept, so that an unsealed run would show.
  ASSERT_TRUE(world.MakeProgram(OptionString({option::kVerifySize})));
  std::string program = testing::ReadTextFile(world.ProgramPath());
  const size_t at = PartsOf(world, program).seal + c.offset;
  if (c.flip == 0) {
    program.replace(at, 4, 4, '\0');
  } else {
    program[at] = static_cast<char>(program[at] ^ c.flip);
  }
  ExpectDamaged(world, RunDamaged(world, program));
}

INSTANTIATE_TEST_SUITE_P(Cases, SealDamageTest,
                         ::testing::Values(SealDamage{"StartTagBit", 0, 0x01}, SealDamage{"StartTagHighBit", 3, 0x80},
                                           SealDamage{"StartTagWiped", 0, 0},
                                           SealDamage{"EndTagBit", kSealLength - 4, 0x02},
                                           SealDamage{"EndTagWiped", kSealLength - 4, 0},
                                           SealDamage{"VersionBit", 4, 0x01}, SealDamage{"SchemeBit", 8, 0x02},
                                           SealDamage{"HeaderLengthBit", 12, 0x04},
                                           SealDamage{"ImageLengthBit", 16, 0x01},
                                           SealDamage{"DigestBit", 40, 0x10}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each position of the option string, and the header's tag, changed on its own.
class OptionStringDamage : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(OptionStringDamage, IsDamageNeverOtherChoices) {
  const int position = GetParam();
  UpdateWorld world("award");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(
      OptionString({option::kKeepDmi, option::kKeepBootBlock, option::kVerifySize, option::kVerifyModelId})));
  std::string program = testing::ReadTextFile(world.ProgramPath());
  const size_t header = PartsOf(world, program).header;
  // -1: a bit of "Z!SH", which turns the header into image bytes.
  const size_t at = position < 0 ? header + 1 : header + kHeaderTagLength + static_cast<size_t>(position);
  program[at] = position < 0 ? static_cast<char>(program[at] ^ 0x01) : (program[at] == '1' ? '0' : '1');
  ExpectDamaged(world, RunDamaged(world, program));
}

INSTANTIATE_TEST_SUITE_P(Positions, OptionStringDamage, ::testing::Range(-1, static_cast<int>(kOptionStringLength)),
                         [](const auto& info) {
                           return info.param < 0 ? std::string("HeaderTag") : "Position" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace zentrel::e2e
