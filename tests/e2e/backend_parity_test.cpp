// The same machine and image on both flash back ends, through the real program: the
// emulated ROM file, and a chip of flashrom's dummy programmer (of the ROM's size, of
// 4 MiB with the ROM in its top, the named SPI chip SST25VF032B, a region inside a larger
// chip). Every update leaves the same ROM bytes on either, byte for byte; every refusal
// ends with the same status and leaves both as they were; the bytes of a chip around
// its BIOS region are never touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "driver/flash_backend.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

using namespace option;

constexpr uint32_t kBlock = 0x10000;

struct UpdateCase {
  const char* name;
  const char* layout;
  std::vector<std::string> mkrom;  // the ROM, its newer image and the machine
  std::optional<std::string> optionString;
  int status;                         // 0: updated
  std::vector<std::string> keptAreas = {};  // of an update
  bool bootBlockKept = true;
  bool areasFromLoadedImage = false;  // Phoenix: the areas as a loaded image shows them
  bool nineX = false;                 // the legacy requests carry the run
  uint32_t blocks = 16;
};

std::vector<UpdateCase> UpdateCases() {
  auto with = [](std::initializer_list<int> on) { return std::optional<std::string>(OptionString(on)); };
  const std::vector<std::string> phoenixAreas = {"passwordArea", "escdArea", "eventLogArea"};
  return {
      // Every layout with its defaults or its kept areas.
      {"CorvaneKeepsDmi", "corvane", {}, std::nullopt, 0, {"dmiArea"}},
      {"AwardKeepsDmi", "award", {}, std::nullopt, 0, {"dmiArea"}},
      {"PhoenixKeepsItsAreas", "phoenix", {},
       with({kKeepDmi, kKeepPassword, kKeepBootBlock, kKeepEscd, kKeepEventLog, kExecuteFromNewBios}), 0,
       phoenixAreas, true, true},
      {"CorvaneKeepsThePassword", "corvane", {}, with({kKeepDmi, kKeepPassword, kKeepBootBlock}), 0,
       {"dmiArea", "passwordArea"}},
      {"AwardKeepsEscd", "award", {}, with({kKeepDmi, kKeepBootBlock, kKeepEscd}), 0, {"dmiArea", "escdArea"}},
      // Without position 5 the boot block is written too.
      {"CorvaneWritesTheBootBlock", "corvane", {}, with({kKeepDmi, kExecuteFromNewBios}), 0, {"dmiArea"}, false},
      {"AwardWritesTheBootBlock", "award", {}, with({kKeepDmi, kVerifyChecksum}), 0, {"dmiArea"}, false},
      {"PhoenixWritesTheBootBlock", "phoenix", {},
       with({kKeepPassword, kKeepEscd, kKeepEventLog, kExecuteFromNewBios}), 0, phoenixAreas, false, true},
      {"CorvaneOfSixtyFourBlocks", "corvane", {}, std::nullopt, 0, {"dmiArea"}, true, false, false, 64},
      // The 9x flavour: the legacy device's mapped reads and programming request.
      {"CorvaneOnNineX", "corvane", {"--platform", "9x"}, std::nullopt, 0, {"dmiArea"}, true, false, true},
      {"AwardOnNineXWritesTheBootBlock", "award", {"--platform", "9x"}, with({kKeepDmi}), 0, {"dmiArea"}, false,
       false, true},
      // Verification refusals, each with its own status.
      {"SizeRefused", "corvane", {"--new-blocks", "17"}, with({kKeepDmi, kKeepBootBlock, kVerifySize}), 129},
      {"ImageLargerThanTheChipRefused", "corvane", {"--new-blocks", "16"},
       with({kKeepDmi, kKeepBootBlock, kVerifySize}), 129, {}, true, false, false, 8},
      {"ChecksumRefused", "corvane", {"--new-broken", "bad-checksum"},
       with({kKeepDmi, kKeepBootBlock, kVerifyChecksum}), 146},
      {"AwardChecksumRefused", "award", {"--new-broken", "bad-checksum"},
       with({kKeepDmi, kKeepBootBlock, kVerifyChecksum}), 146},
      {"ModelIdRefused", "corvane", {"--new-model", "QQ"}, with({kKeepDmi, kKeepBootBlock, kVerifyModelId}), 144},
      {"PhoenixModelIdRefused", "phoenix", {"--new-model", "QQQ"},
       with({kKeepBootBlock, kVerifyModelId, kExecuteFromNewBios}), 144},
      {"BiosSignatureRefused", "corvane", {"--new-broken", "no-signature"}, with({kKeepDmi, kKeepBootBlock}), 128},
      {"OlderDateRefused", "corvane", {"--new-date", "01/01/08"},
       with({kKeepDmi, kKeepBootBlock, kVerifyReleaseDate}), 145},
      {"OlderDateRefusedOnNineX", "award", {"--new-date", "01/01/08", "--platform", "9x"},
       with({kKeepDmi, kKeepBootBlock, kVerifyReleaseDate}), 145, {}, true, false, true},
  };
}

struct ChipCase {
  const char* name;
  std::vector<std::string> mkrom;  // after --backend flashrom; REGION is completed by the ROM's size
  bool regionInside = false;
};

const std::vector<ChipCase>& ChipCases() {
  static const std::vector<ChipCase> chips = {
      {"ChipOfTheRomsSize", {}},
      {"FourMebibyteChip", {"--chip-size", "4194304"}},
      {"NamedSst25vf032b", {"--chip", "SST25VF032B"}},
      {"RegionInsideAChip", {"--chip-size", "8388608"}, true},
  };
  return chips;
}

struct ParityCase {
  std::string name;
  UpdateCase update;
  ChipCase chip;
};

void PrintTo(const ParityCase& c, std::ostream* out) { *out << c.name; }

std::vector<ParityCase> ParityCases() {
  std::vector<ParityCase> cases;
  for (const UpdateCase& update : UpdateCases()) {
    for (const ChipCase& chip : ChipCases()) {
      cases.push_back({std::string(update.name) + "On" + chip.name, update, chip});
    }
  }
  return cases;
}

// Where two ROMs first differ, for a failure's message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  const size_t at = static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
  if (at == a.size()) return "none";
  char where[80];
  std::snprintf(where, sizeof where, "at 0x%zx: 0x%02x and 0x%02x", at, a[at], b[at]);
  return where;
}

class BackendParityTest : public ::testing::TestWithParam<ParityCase> {
 protected:
  void SetUp() override {
    ResetRunState();
    if (!driver::FlashromBuiltIn()) GTEST_SKIP() << "this build has no flashrom back end";
  }
};

TEST_P(BackendParityTest, BothBackEndsEndAlikeWithTheSameRomBytes) {
  const UpdateCase& c = GetParam().update;
  const ChipCase& chipCase = GetParam().chip;
  const std::vector<std::string> machine = Joined({"--blocks", std::to_string(c.blocks)}, c.mkrom);
  std::vector<std::string> chipArguments = chipCase.mkrom;
  if (chipCase.regionInside) {
    // A BIOS region one megabyte into the chip, with chip bytes below and above it.
    chipArguments.insert(chipArguments.end(),
                         {"--set", "FLASH.REGION=0x100000:" + std::to_string(size_t{c.blocks} * kBlock)});
  }
  UpdateWorld file(c.layout, Backend::Emulated, machine);
  UpdateWorld chip(c.layout, Backend::Flashrom, Joined(chipArguments, machine));
  ASSERT_TRUE(file.Ready());
  ASSERT_TRUE(chip.Ready());
  ASSERT_EQ(file.Rom().size(), size_t{c.blocks} * kBlock);
  ASSERT_TRUE(file.Rom() == chip.Rom()) << "the machines differ " << FirstDifference(file.Rom(), chip.Rom());
  if (chipCase.regionInside) {
    ASSERT_GE(chip.OutsideTheRegion().size(), 0x100000u);
  }
  // The updater's own refusals are tested: the tool takes what it would refuse.
  const std::vector<std::string> combine =
      c.status == 0 ? std::vector<std::string>{} : std::vector<std::string>{"--force"};
  ASSERT_TRUE(file.MakeProgram(c.optionString, "update", {}, combine));
  ASSERT_TRUE(chip.MakeProgram(c.optionString, "update", {}, combine));
  const std::vector<uint8_t> outsideBefore = chip.OutsideTheRegion();
  const InspectReport before = Inspect(c.layout, file.RomPath(), c.areasFromLoadedImage);
  ASSERT_TRUE(before.ok) << before.text;

  const testing::ProcessResult onFile = file.RunSilent();
  const testing::ProcessResult onChip = chip.RunSilent();
  EXPECT_EQ(onFile.exitStatus, c.status) << Described(onFile) << file.Events();
  EXPECT_EQ(onChip.exitStatus, c.status) << Described(onChip) << chip.Events();
  EXPECT_TRUE(file.Rom() == chip.Rom()) << "the ROM bytes differ between the back ends "
                                        << FirstDifference(file.Rom(), chip.Rom());
  EXPECT_TRUE(chip.OutsideTheRegion() == outsideBefore) << "the chip changed outside its BIOS region";

  for (const UpdateWorld* world : {&file, &chip}) {
    SCOPED_TRACE(BackendName(world->BackendInUse()));
    const std::string events = world->Events();
    if (c.status == 0) {
      EXPECT_TRUE(world->Programmed()) << events;
      const InspectReport newImage = Inspect(c.layout, world->NewImagePath(), c.areasFromLoadedImage);
      EXPECT_TRUE(RomHoldsUpdate(*world, c.areasFromLoadedImage ? newImage : before, c.keptAreas, c.bootBlockKept));
    } else {
      EXPECT_FALSE(world->ProgramRequested()) << events;
      EXPECT_TRUE(world->RomUnchanged());
    }
    if (c.nineX) {
      // The legacy read-back maps the ROM by its physical address; no NT record is sent.
      EXPECT_NE(events.find("request title=GetROMData phys="), std::string::npos) << events;
      EXPECT_EQ(events.find("status=0x"), std::string::npos) << events;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, BackendParityTest, ::testing::ValuesIn(ParityCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zentrel::e2e
