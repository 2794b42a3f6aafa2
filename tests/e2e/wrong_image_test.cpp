// Runs of the real program that must never write what is not the machine's BIOS: the
// updater without an image, images of another layout, size or age, keep choices that a
// run switch must not drop, a ROM that the merge would leave unusable, broken tables.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "flash/history_json.h"
#include "records/run_state.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;

using namespace option;

constexpr size_t kBlock = 0x10000;

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return testing::WriteTextFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

size_t OffsetOf(const InspectReport& report, const std::string& field) {
  unsigned offset = 0;
  EXPECT_EQ(std::sscanf(report.Field(field).c_str(), "offset %x", &offset), 1) << report.text;
  return offset;
}

class WrongImageTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }

  // A terminal run that answers every question with the given lines.
  static testing::ProcessResult Interactive(const UpdateWorld& world, const std::string& answers) {
    UpdateWorld::Launch launch;
    launch.standardInput = answers;
    return world.Run(launch);
  }
};

TEST_F(WrongImageTest, TheBareUpdaterHasNoImageToOffer) {
  UpdateWorld world("award");
  ASSERT_TRUE(world.Ready());
  fs::copy_file(testing::BinDir() + testing::ProgramFileName("zentrel"), world.ProgramPath());
  fs::copy_file(testing::BuiltDriverFile(), world.ProgramDir() + "/flash.sys");
  ::chmod(world.ProgramPath().c_str(), 0755);

  const testing::ProcessResult silent = world.RunSilent();
  EXPECT_EQ(silent.exitStatus, 129) << Described(silent);
  const testing::ProcessResult shown = Interactive(world, "OK\nOK\nOK\n");
  EXPECT_EQ(shown.exitStatus, 129) << Described(shown);
  EXPECT_NE(shown.standardOutput.find("This program carries no BIOS image"), std::string::npos)
      << Described(shown);
  // Nothing else is asked or reported over the reason.
  EXPECT_EQ(shown.standardOutput.find("File size"), std::string::npos) << Described(shown);
  EXPECT_EQ(shown.standardOutput.find("Are you sure"), std::string::npos) << Described(shown);
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
}

// Programs combined with zentrel-combine's defaults (no --options).
struct DefaultCase {
  const char* name;
  const char* layout;
  std::vector<std::string> mkrom;
  const char* imageFrom;  // another layout's new.bin, or null for the machine's own
  int status;
};

std::vector<DefaultCase> DefaultCases() {
  return {
      {"AwardTakesItsOwnNewImage", "award", {}, nullptr, 0},
      {"AwardRefusesACorvaneImage", "award", {}, "corvane", 144},
      {"AwardRefusesAnOlderImage", "award", {"--new-date", "01/01/08"}, nullptr, 145},
      {"AwardRefusesABadChecksum", "award", {"--new-broken", "bad-checksum"}, nullptr, 146},
      {"CorvaneRefusesAnOtherModel", "corvane", {"--new-model", "QQ"}, nullptr, 144},
      {"PhoenixFlashesWithItsNewModule", "phoenix", {}, nullptr, 0},
      {"PhoenixRefusesAnOlderImage", "phoenix", {"--new-date", "01/01/08"}, nullptr, 145},
      // The size is compared after the model and the date, which keep their statuses.
      {"PhoenixRefusesALargerImage", "phoenix", {"--new-blocks", "17"}, nullptr, 129},
      {"PhoenixRefusesALargerImageOfAnotherModelForItsModel", "phoenix", {"--new-blocks", "17", "--new-model", "QQQ"},
       nullptr, 144},
      {"PhoenixRefusesALargerOlderImageForItsDate", "phoenix", {"--new-blocks", "17", "--new-date", "01/01/08"},
       nullptr, 145},
  };
}

class DefaultCombined : public WrongImageTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultCombined, VerifiesWhatTheDefaultsPromise) {
  const DefaultCase& c = GetParam();
  UpdateWorld world(c.layout, c.mkrom);
  ASSERT_TRUE(world.Ready());
  std::string image;
  std::optional<UpdateWorld> other;
  if (c.imageFrom) {
    other.emplace(c.imageFrom);
    ASSERT_TRUE(other->Ready());
    image = other->NewImagePath();
  }
  ASSERT_TRUE(world.MakeProgram(std::nullopt, "update", image));

  const testing::ProcessResult result = world.RunSilent();
  EXPECT_EQ(result.exitStatus, c.status) << Described(result);
  EXPECT_EQ(world.Programmed(), c.status == 0) << world.Events();
  if (c.status == 0) {
    EXPECT_EQ(world.Rom(), [&] {
      // The defaults keep the boot block (and the DMI data, which these images hold
      // alike apart from the top block).
      std::vector<uint8_t> expected = testing::ReadFileBytes(world.NewImagePath());
      const std::vector<uint8_t>& rom = world.OriginalRom();
      std::copy(rom.end() - kBlock, rom.end(), expected.end() - kBlock);
      const InspectReport areas = Inspect(c.layout, world.NewImagePath(), std::string(c.layout) == "phoenix");
      for (const AreaRange& area : AreasOf(areas, {"dmiArea"})) {
        std::copy(rom.begin() + area.offset, rom.begin() + area.offset + area.length, expected.begin() + area.offset);
      }
      return expected;
    }());
  } else {
    EXPECT_TRUE(world.RomUnchanged());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultCombined, ::testing::ValuesIn(DefaultCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// An image one block longer than the ROM, with size verification on: refused in every
// layout instead of being cut to the ROM's size.
class LongerImage : public WrongImageTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LongerImage, IsRefusedWithSizeVerificationOn) {
  UpdateWorld world(GetParam());
  ASSERT_TRUE(world.Ready());
  std::vector<uint8_t> image = testing::ReadFileBytes(world.NewImagePath());
  image.insert(image.begin(), kBlock, 0xFF);
  const std::string longer = world.ProgramDir() + "/longer.bin";
  ASSERT_TRUE(WriteBytes(longer, image));
  ASSERT_TRUE(world.MakeProgram(OptionString({kKeepDmi, kKeepBootBlock, kVerifySize, kExecuteFromNewBios}), "update",
                                longer));

  const testing::ProcessResult result = world.RunSilent();
  EXPECT_EQ(result.exitStatus, 129) << Described(result);
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
}

TEST_P(LongerImage, WithSizeVerificationOffTheCutIsReported) {
  UpdateWorld world(GetParam());
  ASSERT_TRUE(world.Ready());
  std::vector<uint8_t> image = testing::ReadFileBytes(world.NewImagePath());
  image.insert(image.end(), kBlock, 0xFF);
  const std::string longer = world.ProgramDir() + "/longer.bin";
  ASSERT_TRUE(WriteBytes(longer, image));
  ASSERT_TRUE(world.MakeProgram(OptionString({kKeepDmi, kKeepBootBlock, kExecuteFromNewBios}), "update", longer));

  UpdateWorld::Launch launch;
  launch.arguments = {"/SILENT"};
  launch.environment["ZENTREL_DEBUG"] = "1";
  const testing::ProcessResult result = world.Run(launch);
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_NE(result.standardError.find("only the ROM's 1048576 are written"), std::string::npos) << Described(result);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LongerImage, ::testing::Values("corvane", "award", "phoenix"));

// The image's keep choices against run switches: /REB and /F: leave them, a keep switch
// replaces them.
struct KeepChoiceCase {
  const char* layout;
  std::vector<int> optionsOn;         // keep positions beside DMI and the boot block
  std::vector<std::string> areas;     // what those keep, as zentrel-inspect names them
};

std::vector<KeepChoiceCase> KeepChoiceCases() {
  return {
      {"corvane", {kKeepPassword}, {"dmiArea", "passwordArea"}},
      {"award", {kKeepEscd}, {"dmiArea", "escdArea"}},
      {"phoenix", {kKeepPassword, kKeepEscd, kKeepEventLog, kExecuteFromNewBios},
       {"passwordArea", "escdArea", "eventLogArea"}},
  };
}

class KeepChoices : public WrongImageTest, public ::testing::WithParamInterface<KeepChoiceCase> {
 protected:
  std::string Options() const {
    std::string options = OptionString({kKeepDmi, kKeepBootBlock});
    for (int position : GetParam().optionsOn) options[static_cast<size_t>(position)] = '1';
    return options;
  }
  bool Loaded() const { return std::string(GetParam().layout) == "phoenix"; }
};

TEST_P(KeepChoices, StayWithRunSwitches) {
  const KeepChoiceCase& c = GetParam();
  for (const std::vector<std::string>& switches :
       {std::vector<std::string>{"/REB"}, std::vector<std::string>{"/F:UPDATE"},
        std::vector<std::string>{"/LDCMOS", "/ENB"}}) {
    UpdateWorld world(c.layout);
    ASSERT_TRUE(world.Ready());
    // The command line is read in capitals: /F: names the program by a name it matches.
    ASSERT_TRUE(world.MakeProgram(Options(), "UPDATE"));
    const InspectReport areas = Inspect(c.layout, world.NewImagePath(), Loaded());

    const testing::ProcessResult result = world.RunSilent(switches);
    EXPECT_EQ(result.exitStatus, 0) << switches[0] << "\n" << Described(result);
    EXPECT_TRUE(RomHoldsUpdate(world, areas, c.areas, true)) << switches[0];
  }
}

TEST_P(KeepChoices, AKeepSwitchReplacesThem) {
  const KeepChoiceCase& c = GetParam();
  UpdateWorld world(c.layout);
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(Options()));
  const InspectReport areas = Inspect(c.layout, world.NewImagePath(), Loaded());

  const testing::ProcessResult result = world.RunSilent({"/KDMI"});
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  // Only the defaults and /KDMI: the DMI data (where the layout has it) and the boot block.
  std::vector<std::string> kept;
  if (!Loaded()) kept.push_back("dmiArea");
  EXPECT_TRUE(RomHoldsUpdate(world, areas, kept, true));
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeepChoices, ::testing::ValuesIn(KeepChoiceCases()),
                         [](const auto& info) { return std::string(info.param.layout); });

// The older-image question answered OK lets the date through, not a bad checksum.
TEST_F(WrongImageTest, TheOlderImageAnswerSkipsNoOtherCheck) {
  UpdateWorld world("corvane", {"--new-date", "01/01/08", "--new-broken", "bad-checksum"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(OptionString({kKeepDmi, kKeepBootBlock, kVerifyReleaseDate, kVerifyChecksum})));

  const testing::ProcessResult result = Interactive(world, "OK\nOK\nOK\nOK\n");
  EXPECT_EQ(result.exitStatus, 146) << Described(result);
  EXPECT_NE(result.standardOutput.find("CheckSum check error"), std::string::npos) << Described(result);
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
}

// Images that pass every check of their own but would leave a ROM that no later update
// can recognise, once the kept top block is put back.
struct ResultingRomCase {
  const char* name;
  bool moveIdentificationToTopBlock;  // else: the flash module's tag is spoilt
  int status;
  const char* message;
};

class ResultingRom : public WrongImageTest, public ::testing::WithParamInterface<ResultingRomCase> {};

TEST_P(ResultingRom, IsParsedBeforeProgramming) {
  const ResultingRomCase& c = GetParam();
  UpdateWorld world("award");
  ASSERT_TRUE(world.Ready());
  const InspectReport report = Inspect("award", world.NewImagePath(), false);
  std::vector<uint8_t> image = testing::ReadFileBytes(world.NewImagePath());
  ASSERT_EQ(image.size(), 16 * kBlock);
  if (c.moveIdentificationToTopBlock) {
    const size_t id = OffsetOf(report, "serialNumber") - 16;
    ASSERT_EQ(std::memcmp(image.data() + id, "T!ID", 4), 0);
    const size_t top = image.size() - kBlock + 0x8000;
    std::copy(image.begin() + id, image.begin() + id + 0x100, image.begin() + top);
    std::memcpy(image.data() + id, "D!IT", 4);
  } else {
    const size_t module = OffsetOf(report, "flashModule");
    std::memcpy(image.data() + module, "R!FT", 4);
  }
  const std::string crafted = world.ProgramDir() + "/crafted.bin";
  ASSERT_TRUE(WriteBytes(crafted, image));
  // The crafted image itself passes: its model ID and date are the machine's and newer.
  const InspectReport craftedReport = Inspect("award", crafted, false);
  ASSERT_EQ(craftedReport.Field("modelId"), report.Field("modelId")) << craftedReport.text;
  // Without a flash module the tool would not take it.
  ASSERT_TRUE(world.MakeProgram(
      OptionString({kKeepDmi, kKeepBootBlock, kVerifySize, kVerifyModelId, kVerifyReleaseDate}), "update", crafted,
      {"--force"}));

  UpdateWorld::Launch launch;
  launch.arguments = {"/SILENT"};
  launch.environment["ZENTREL_DEBUG"] = "1";
  const testing::ProcessResult result = world.Run(launch);
  EXPECT_EQ(result.exitStatus, c.status) << Described(result);
  EXPECT_NE(result.standardError.find(c.message), std::string::npos) << Described(result);
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
}

INSTANTIATE_TEST_SUITE_P(Cases, ResultingRom,
                         ::testing::Values(ResultingRomCase{"NoModelId", true, 144, "would hold model ID \"\""},
                                           ResultingRomCase{"NoFlashModule", false, 128, "no flash module"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The last record of the run history.
UpdateRecord LastRecord(const UpdateWorld& world) {
  const HistoryContents contents = ParseHistory(testing::ReadTextFile(world.RootDir() + "/history.jsonl"));
  EXPECT_FALSE(contents.records.empty());
  return contents.records.empty() ? UpdateRecord{} : contents.records.back();
}

bool Names(const std::vector<NotKeptRecord>& areas, const std::string& name) {
  return std::any_of(areas.begin(), areas.end(), [&](const NotKeptRecord& area) { return area.name == name; });
}
bool Names(const std::vector<KeptAreaRecord>& areas, const std::string& name) {
  return std::any_of(areas.begin(), areas.end(), [&](const KeptAreaRecord& area) { return area.name == name; });
}

// A kept area that the image's table puts outside the image: stopped, unless /FORCE,
// which flashes without it and says so on standard error and in the history.
struct BrokenTableCase {
  const char* layout;
  std::vector<std::string> mkrom;
  const char* area;  // as the status list names it
};

class BrokenKeptTable : public WrongImageTest, public ::testing::WithParamInterface<BrokenTableCase> {};

TEST_P(BrokenKeptTable, StopsTheUpdateUnlessForced) {
  const BrokenTableCase& c = GetParam();
  UpdateWorld world(c.layout, c.mkrom);
  ASSERT_TRUE(world.Ready());
  const std::string options =
      std::string(c.layout) == "phoenix"
          ? OptionString({kKeepBootBlock, kKeepPassword, kKeepEscd, kVerifySize, kExecuteFromNewBios})
          : OptionString({kKeepDmi, kKeepBootBlock, kVerifySize});
  ASSERT_TRUE(world.MakeProgram(options));

  UpdateWorld::Launch launch;
  launch.arguments = {"/SILENT"};
  launch.environment["ZENTREL_DEBUG"] = "1";
  const testing::ProcessResult stopped = world.Run(launch);
  EXPECT_EQ(stopped.exitStatus, 128) << Described(stopped);
  EXPECT_NE(stopped.standardError.find(std::string(" puts ") + c.area + " outside its bytes"), std::string::npos)
      << Described(stopped);
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());

  // Without the debug output: the line on standard error is the run's own.
  launch.environment.erase("ZENTREL_DEBUG");
  launch.arguments.push_back("/FORCE");
  const testing::ProcessResult forced = world.Run(launch);
  EXPECT_EQ(forced.exitStatus, 0) << Described(forced);
  EXPECT_NE(forced.standardError.find(std::string(c.area) + " not kept: the new image's data area table puts it"),
            std::string::npos)
      << Described(forced);
  EXPECT_TRUE(world.Programmed()) << world.Events();
  const UpdateRecord record = LastRecord(world);
  EXPECT_TRUE(Names(record.notKept, c.area)) << testing::ReadTextFile(world.RootDir() + "/history.jsonl");
  EXPECT_FALSE(Names(record.keptAreas, c.area));
}

INSTANTIATE_TEST_SUITE_P(Layouts, BrokenKeptTable,
                         ::testing::Values(BrokenTableCase{"corvane", {"--new-broken", "areas-outside"}, "DMI data"},
                                           BrokenTableCase{"award", {"--new-broken", "areas-outside"}, "DMI data"},
                                           BrokenTableCase{"phoenix", {"--new-broken", "areas-outside"},
                                                           "ESCD data"}),
                         [](const auto& info) { return std::string(info.param.layout); });

// An Award machine whose own table puts its DMI data past the ROM's end (and its ESCD
// below the ROM's first byte): the DMI data is taken where the new image keeps its
// own, whatever the ROM's table said, so it is kept, with or without /FORCE. The ESCD
// is read where the ROM's table puts it: it stops the update, and /FORCE flashes
// without it, saying so.
TEST_F(WrongImageTest, AnAwardMachinesDmiIsKeptWhereverItsTableSaid) {
  UpdateWorld world("award", {"--broken", "areas-outside"});
  ASSERT_TRUE(world.Ready());
  const InspectReport image = Inspect("award", world.NewImagePath(), true);
  ASSERT_TRUE(image.ok) << image.text;

  ASSERT_TRUE(world.MakeProgram(OptionString({kKeepDmi, kKeepBootBlock, kVerifySize})));
  for (const std::vector<std::string>& switches : {std::vector<std::string>{"/SILENT"}, {"/SILENT", "/FORCE"}}) {
    SCOPED_TRACE(switches.back());
    UpdateWorld::Launch launch;
    launch.arguments = switches;
    const testing::ProcessResult run = world.Run(launch);
    EXPECT_EQ(run.exitStatus, 0) << Described(run);
    EXPECT_TRUE(RomHoldsUpdate(world, image, {"dmiArea"}, true));
    const UpdateRecord record = LastRecord(world);
    EXPECT_TRUE(Names(record.keptAreas, "DMI data"));
    EXPECT_TRUE(record.notKept.empty());
    EXPECT_EQ(run.standardError.find("not kept"), std::string::npos) << run.standardError;
    ASSERT_TRUE(testing::WriteTextFile(world.RomPath(), std::string_view(reinterpret_cast<const char*>(
                                                                             world.OriginalRom().data()),
                                                                         world.OriginalRom().size())));
  }

  ASSERT_TRUE(world.MakeProgram(OptionString({kKeepDmi, kKeepEscd, kKeepBootBlock, kVerifySize})));
  const testing::ProcessResult stopped = world.RunSilent();
  EXPECT_EQ(stopped.exitStatus, 128) << Described(stopped);
  EXPECT_TRUE(world.RomUnchanged());
  const testing::ProcessResult forced = world.RunSilent({"/FORCE"});
  EXPECT_EQ(forced.exitStatus, 0) << Described(forced);
  EXPECT_NE(forced.standardError.find("ESCD data not kept: the ROM's data area table puts it outside the ROM"),
            std::string::npos)
      << Described(forced);
  EXPECT_TRUE(RomHoldsUpdate(world, image, {"dmiArea"}, true));
  const UpdateRecord record = LastRecord(world);
  EXPECT_TRUE(Names(record.keptAreas, "DMI data"));
  EXPECT_TRUE(Names(record.notKept, "ESCD data"));
}

}  // namespace
}  // namespace zentrel::e2e
