// The zset export: the 38 bytes position by position, the model ID from the settings
// file, the file with its failures, and the round trip through zentrel-combine and the
// loader: what the pages chose comes back as the options of the next run.
#include "ui/pages/zset_export.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "records/run_options.h"
#include "records/run_state.h"
#include "records/bios_image.h"
#include "image/image_loading.h"
#include "page_test_support.h"
#include "support/fake_page_context.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "ui/pages/keep_data_page.h"
#include "ui/pages/verify_page.h"

namespace zentrel::ui {
namespace {

using testing::FileExists;
using testing::ReadTextFile;
using testing::TempFolder;
using testing::WriteTextFile;

// Copies by range and not as a C string, because a short model ID puts NUL characters into the
// bytes.
std::string Text(const ZsetBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The signature and 34 options that are off. Option position p is at index 4 + p of the whole
// string.
std::string AllZeroOptions() { return "Z!SH" + std::string(34, '0'); }

// --- The bytes ---------------------------------------------------------------------

TEST(ZsetBytesTest, EveryBitLandsOnItsPositionsAndNowhereElse) {
  // One bit is set at a time and the whole string is compared, so a bit that also reached a second
  // position would fail.
  struct Case {
    uint32_t bit;
    std::vector<size_t> positions;  // of the option string
  };
  // The bit 0x10000000 is the one that fills two positions, 15 and 29, which are indexes 19 and 33
  // of the string. No bit here leads to 7, 12 or 16, which stay "0", nor to 23, 28 and 30 to 33,
  // which come from the other arguments: the logo, the forced reading of the settings file and the
  // model ID.
  const std::vector<Case> cases = {
      {0x4000, {0}},
      {0x800000, {1}},
      {0x1000000, {2}},
      {0x80000, {3}},
      {0x2000000, {4}},
      {0x800, {5}},
      {0x8000, {6}},
      {0x20000, {8}},
      {0x4000000, {9}},
      {0x40000, {10}},
      {0x10000, {11}},
      {0x400, {13}},
      {0x8000000, {14}},
      {0x10000000, {15, 29}},
      {0x08, {17}},
      {0x02, {18}},
      {0x04, {19}},
      {0x01, {20}},
      {0x10, {21}},
      {0x20, {22}},
      {0x40, {24}},
      {0x80, {25}},
      {0x200, {26}},
      {0x100, {27}},
      // Bits that are no option: the BU code and the unused ones.
      {0x1000, {}},
      {0x2000, {}},
      {0x100000, {}},
      {0x80000000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "bit 0x" << std::hex << c.bit);
    std::string expected = AllZeroOptions();
    for (size_t p : c.positions) expected[4 + p] = '1';
    EXPECT_EQ(Text(BuildZsetBytes(c.bit, 0, 0, ZsetModelId{})), expected);
  }
}

TEST(ZsetBytesTest, OptionsAndModelIdPositions) {
  struct Case {
    const char* name;
    uint32_t flags;
    int32_t showLogo;
    int32_t forceReadIni;
    ZsetModelId modelId;
    // Position 30 tells whether a model ID is in use and 31 to 33 hold its three characters. When
    // it is off, all four are "0".
    std::string options;  // the 34 characters expected
  };
  const ZsetModelId disabled{};
  const ZsetModelId abc{true, {'A', 'B', 'C'}};
  // A shorter ID fills its places with NUL, not with "0". The expected string therefore needs the
  // explicit length 4, or it would end at the NUL.
  const ZsetModelId shortId{true, {'Z', 'T', '\0'}};
  const std::vector<Case> cases = {
      {"nothing", 0, 0, 0, disabled, std::string(34, '0')},
      {"logo", 0, 1, 0, disabled, std::string(23, '0') + "1" + std::string(10, '0')},
      {"force read ini", 0, 0, 1, disabled, std::string(28, '0') + "1" + std::string(5, '0')},
      {"model id", 0, 0, 0, abc, std::string(30, '0') + "1ABC"},
      {"two-character model id keeps its terminator", 0, 0, 0, shortId, std::string(30, '0') + std::string("1ZT\0", 4)},
      // Every bit set: 7, 12 and 16 stay "0", 15 equals 29.
      {"all bits", 0xFFFFFFFF, 1, 1, disabled, "1111111011110111011111111111110000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZsetBytes bytes = BuildZsetBytes(c.flags, c.showLogo, c.forceReadIni, c.modelId);
    ASSERT_EQ(bytes.size(), 38u);
    EXPECT_EQ(Text(bytes), "Z!SH" + c.options);
    // Position 15 and 29 share a bit, so they must agree in each case, whatever the expected
    // string says.
    EXPECT_EQ(bytes[4 + 15], bytes[4 + 29]);
    for (size_t p : {7, 12, 16}) EXPECT_EQ(bytes[4 + p], '0') << p;
  }
}

// Goes through both steps, reading the settings file and building the bytes, with the flags at 0
// so that only the model ID can differ.
TEST(ZsetBytesTest, ModelIdFromTheSettingsFile) {
  struct Case {
    const char* name;
    const char* settings;  // null: no file
    std::string positions30to33;
  };
  // The switch is compared as text, so "01" does not turn it on. The ID is cut to three
  // characters, also when it is the default text: a missing MODEL_ID gives "Get". Section and key
  // names match in either case, but the value keeps its own, as "xyz" shows.
  const std::vector<Case> cases = {
      {"no settings file", nullptr, "0000"},
      {"no key", "[CONFIGURATION]\nMODEL_ID=ABC\n", "0000"},
      {"enabled, long id cut to three", "[CONFIGURATION]\nENABLE_INI_MODEL_ID=1\nMODEL_ID=ABCD\n", "1ABC"},
      {"enabled, two characters and the terminator", "[CONFIGURATION]\nENABLE_INI_MODEL_ID=1\nMODEL_ID=ZT\n",
       std::string("1ZT\0", 4)},
      {"enabled, one character", "[CONFIGURATION]\nENABLE_INI_MODEL_ID=1\nMODEL_ID=Q\n", std::string("1Q\0\0", 4)},
      {"enabled, no MODEL_ID: the default text", "[CONFIGURATION]\nENABLE_INI_MODEL_ID=1\n", "1Get"},
      {"disabled", "[CONFIGURATION]\nENABLE_INI_MODEL_ID=0\nMODEL_ID=ABC\n", "0000"},
      {"not exactly 1", "[CONFIGURATION]\nENABLE_INI_MODEL_ID=01\nMODEL_ID=ABC\n", "0000"},
      {"names without regard to case", "[configuration]\nenable_ini_model_id=1\nmodel_id=xyz\n", "1xyz"},
      {"another section", "[KEEP_DATA]\nENABLE_INI_MODEL_ID=1\nMODEL_ID=ABC\n", "0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string settings = folder / "setting.ini";
    // With a null text no file is written and the reader gets a path that does not exist.
    if (c.settings) {
      ASSERT_TRUE(WriteTextFile(settings, c.settings));
    }
    const ZsetBytes bytes = BuildZsetBytes(0, 0, 0, ReadZsetModelId(settings));
    // Index 34 is the signature length 4 plus position 30.
    EXPECT_EQ(Text(bytes).substr(34), c.positions30to33);
  }
}

// --- The file and its messages -------------------------------------------------------

constexpr unsigned kFailureStyle = MB_OK | MB_ICONWARNING | MB_TOPMOST;

// Points the program folder at a temporary one, so that MakeZsetFile finds setting.ini and the
// Combine folder there. The Combine folder is not created here, because one of the failures under
// test is its absence.
class ZsetFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    RunOptions.programDir = folder.path() + "/";
  }
  void TearDown() override { ResetRunState(); }

  std::string CombineFolder() const { return folder / "Combine"; }
  std::string ZsetPath() const { return folder / "Combine/Zset.txt"; }

  TempFolder folder;
  TestHost host;
};

TEST_F(ZsetFileTest, WritesTheBytesOfThisMomentAndSaysSo) {
  ASSERT_EQ(::mkdir(CombineFolder().c_str(), 0755), 0);
  // Line ends in the Windows style, unlike the other settings texts here; the carriage return must
  // not end up in the model ID.
  ASSERT_TRUE(WriteTextFile(folder / "setting.ini", "[CONFIGURATION]\r\nENABLE_INI_MODEL_ID=1\r\nMODEL_ID=K3P\r\n"));
  // A longer file from before is replaced, not overwritten in part.
  ASSERT_TRUE(WriteTextFile(ZsetPath(), std::string(100, 'x')));
  // In the expected text the DMI bit gives position 0, the checksum bit 19 and the logo option 23,
  // followed by "1K3P" from position 30. The BU code bit is no option and must leave no trace.
  ProgramFlags = flags::kKeepDmi | flags::kVerifyChecksum | flags::kKeepBuCode;
  RunOptions.showLogo = 1;

  MakeZsetFile(nullptr);

  EXPECT_EQ(ReadTextFile(ZsetPath()), "Z!SH1000000000000000000100010000001K3P");
  EXPECT_EQ(ExitCode, 0);
  ASSERT_EQ(host.Boxes().size(), 1u);
  EXPECT_EQ(host.Boxes()[0].text, "Make zset.txt successfully!");
  EXPECT_EQ(host.Boxes()[0].caption, platform::ApplicationName());
  EXPECT_EQ(host.Boxes()[0].style, MB_OK);
}

// The folder and the file are found as Windows finds them: a "COMBINE" folder and a
// "ZSET.TXT" in it are the ones written, and no second file appears beside them.
TEST_F(ZsetFileTest, TheFolderAndFileInAnotherCaseAreTheOnesWritten) {
  ASSERT_EQ(::mkdir((folder / "COMBINE").c_str(), 0755), 0);
  MakeZsetFile(nullptr);
  EXPECT_EQ(ExitCode, 0);
  // The folder is found as COMBINE while the new file gets the usual spelling of its name.
  EXPECT_EQ(ReadTextFile(folder / "COMBINE/Zset.txt").substr(0, 4), "Z!SH");
  // Removed so that the second export finds just the upper-case file and has to choose that one.
  ASSERT_TRUE(std::filesystem::remove(folder / "COMBINE/Zset.txt"));

  ASSERT_TRUE(WriteTextFile(folder / "COMBINE/ZSET.TXT", "old"));
  MakeZsetFile(nullptr);
  EXPECT_EQ(ReadTextFile(folder / "COMBINE/ZSET.TXT").substr(0, 4), "Z!SH");
  // One entry means that ZSET.TXT was replaced and no Zset.txt was added beside it. The next line
  // checks the same for the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "COMBINE"), {}), 1);
  EXPECT_FALSE(FileExists(CombineFolder()));
}

// While alive, no file of this process may grow by a byte: every write to one fails
// (EFBIG) although the file was created.
class NoRoomForWrites {
 public:
  // By default SIGXFSZ would end the process, so it is ignored before the limit is set. Only the
  // soft limit drops to 0; the hard limit is kept, because without privileges a lowered one could
  // not be raised again. The limit holds for the whole process, including output redirected to a
  // file, so an object of this class should live no longer than the call under test.
  NoRoomForWrites() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  // Undone in reverse: the limit is lifted first, so that no write can meet it once the old
  // handler is back.
  ~NoRoomForWrites() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  // The destructor of a copy would lift the limit while the first object still counts on it.
  NoRoomForWrites(const NoRoomForWrites&) = delete;
  NoRoomForWrites& operator=(const NoRoomForWrites&) = delete;

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

// The step that breaks: without the folder the file cannot be opened, and with the limit it is
// created but cannot be filled.
enum class Failure { FolderMissing, WriteFails };

struct FailureCase {
  const char* name;
  Failure failure;
  int32_t silent;
  int32_t remote;
  const char* box;  // null: none
};

// GoogleTest finds this function by its argument type and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// Takes the folder and the host from ZsetFileTest and adds just the parameter, which is why it
// uses WithParamInterface and not TestWithParam.
class ZsetFailureTest : public ZsetFileTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ZsetFailureTest, StoresExitCodeNineLeavesNoFileAndClaimsNoSuccess) {
  const FailureCase& c = GetParam();
  RunOptions.silent = c.silent;
  RunOptions.remote = c.remote;
  // Optional, so that the limit starts in the write cases alone and can end before the test does.
  std::optional<NoRoomForWrites> noRoom;
  if (c.failure == Failure::WriteFails) {
    // The file is created and every write fails.
    ASSERT_EQ(::mkdir(CombineFolder().c_str(), 0755), 0);
    noRoom.emplace();
  }

  MakeZsetFile(nullptr);
  // Lifted right after the call, so the checks and the output of the test program are not held
  // back by it.
  noRoom.reset();

  EXPECT_EQ(ExitCode, 9);
  struct stat info {};
  // lstat does not follow links, so even a dangling link left at the path would count.
  EXPECT_NE(::lstat(ZsetPath().c_str(), &info), 0) << "the path is left behind";
  if (c.failure == Failure::FolderMissing) {
    EXPECT_FALSE(FileExists(CombineFolder())) << "the folder was created";
  }
  // Silent and remote runs get no box; there the exit code 9 is the sign of failure.
  if (c.box) {
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, c.box);
    EXPECT_EQ(host.Boxes()[0].caption, "Zentrel Error");
    EXPECT_EQ(host.Boxes()[0].style, kFailureStyle);
  } else {
    EXPECT_TRUE(host.Boxes().empty());
  }
}

// Both failures in three modes: interactive, silent and remote. The names become part of the test
// names, where GoogleTest allows no spaces, unlike in the tables that use a trace.
INSTANTIATE_TEST_SUITE_P(
    Modes, ZsetFailureTest,
    ::testing::Values(FailureCase{"OpenInteractive", Failure::FolderMissing, 0, 0, "Could not open zset.txt file."},
                      FailureCase{"OpenSilent", Failure::FolderMissing, 1, 0, nullptr},
                      FailureCase{"OpenRemote", Failure::FolderMissing, 0, 1, nullptr},
                      FailureCase{"WriteInteractive", Failure::WriteFails, 0, 0, "Could not write zset.txt file."},
                      FailureCase{"WriteSilent", Failure::WriteFails, 1, 0, nullptr},
                      FailureCase{"WriteRemote", Failure::WriteFails, 0, 1, nullptr}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(ZsetFileTest, WriteResultsOfTheFileStep) {
  ASSERT_EQ(::mkdir(CombineFolder().c_str(), 0755), 0);
  // The reboot bit makes these bytes differ from the all-zero ones of the failing write, so the
  // check below can tell which of the two is in the file.
  const ZsetBytes bytes = BuildZsetBytes(flags::kReboot, 0, 0, ZsetModelId{});
  EXPECT_EQ(WriteZsetFile(folder / "Missing/Zset.txt", bytes), ZsetWriteResult::OpenFailed);
  EXPECT_EQ(WriteZsetFile(ZsetPath(), bytes), ZsetWriteResult::Written);
  EXPECT_EQ(ReadTextFile(ZsetPath()), Text(bytes));
  {
    // The inner block ends the limit before the file is read and the folder is listed.
    const NoRoomForWrites noRoom;
    EXPECT_EQ(WriteZsetFile(ZsetPath(), BuildZsetBytes(0, 0, 0, ZsetModelId{})), ZsetWriteResult::WriteFailed);
  }
  // Rules out truncating the file in place: the old content must last until the new one is
  // completely written.
  EXPECT_EQ(ReadTextFile(ZsetPath()), Text(bytes)) << "a failed write lost the earlier export";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(CombineFolder()), {}), 1)
      << "a temporary file was left beside Zset.txt";
}

// A link at the name is never written through (as root it would truncate anything),
// whether it names a file, a device or a folder; the open fails and the target stays.
TEST_F(ZsetFileTest, ALinkAtTheNameIsRefusedAndItsTargetKept) {
  ASSERT_EQ(::mkdir(CombineFolder().c_str(), 0755), 0);
  // A folder of its own, so that its entries can be counted at the end without the Combine folder
  // in the way.
  const TempFolder outside("zentrel-outside");
  ASSERT_TRUE(WriteTextFile(outside / "victim", "precious"));
  for (const std::string& target : {outside / "victim", std::string("/dev/null"), outside.path()}) {
    // Removes the link of the round before and not its target; in the first round there is nothing
    // to remove, which is no error.
    std::filesystem::remove(ZsetPath());
    ASSERT_EQ(::symlink(target.c_str(), ZsetPath().c_str()), 0);
    EXPECT_EQ(WriteZsetFile(ZsetPath(), BuildZsetBytes(0, 0, 0, ZsetModelId{})), ZsetWriteResult::OpenFailed)
        << target;
    // Refusing also means that the link is not replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(ZsetPath())) << target;
  }
  EXPECT_EQ(ReadTextFile(outside / "victim"), "precious");
  // Covers the link to a folder: the victim is still the one entry, so nothing was written into
  // the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside.path()), {}), 1);
}

// --- The round trip --------------------------------------------------------------------

// Option fields and the ProgramFlags bit each one comes from in the export.
struct OptionBit {
  const char* name;
  // A pointer to member lets one loop read the different fields of RunOptions by name.
  int32_t RunOptionsRecord::*field;
  uint32_t bit;
};
// Lists the options that have a ProgramFlags bit. The logo, the forced reading of the settings
// file and the model ID have none, so the test checks them one by one.
const std::vector<OptionBit> kOptionBits = {
    {"keepDmiData", &RunOptionsRecord::keepDmiData, flags::kKeepDmi},
    {"keepPassword", &RunOptionsRecord::keepPassword, flags::kKeepPassword},
    {"keepScPassword", &RunOptionsRecord::keepScPassword, flags::kKeepScPassword},
    {"keepMasterLogo", &RunOptionsRecord::keepMasterLogo, flags::kKeepMasterLogo},
    {"keepSlaveLogo", &RunOptionsRecord::keepSlaveLogo, flags::kKeepSlaveLogo},
    {"keepBootBlock", &RunOptionsRecord::keepBootBlock, flags::kKeepBootBlock},
    {"keepEscdData", &RunOptionsRecord::keepEscdData, flags::kKeepEscd},
    {"keepInvertEeprom", &RunOptionsRecord::keepInvertEeprom, flags::kKeepInvertEeprom},
    {"keepHdcpKey", &RunOptionsRecord::keepHdcpKey, flags::kKeepHdcpKey},
    {"keepKbc", &RunOptionsRecord::keepKbc, flags::kKeepKbc},
    {"keepFingerprint", &RunOptionsRecord::keepFingerprint, flags::kKeepFingerprint},
    {"keepBbvl", &RunOptionsRecord::keepBbvl, flags::kKeepBbvl},
    {"keepEventLog", &RunOptionsRecord::keepEventLog, flags::kKeepEventLog},
    {"keepSlpData", &RunOptionsRecord::keepSlpData, flags::kKeepSlpData},
    {"verifyReleaseDate", &RunOptionsRecord::verifyReleaseDate, flags::kVerifyReleaseDate},
    {"verifyModelId", &RunOptionsRecord::verifyModelId, flags::kVerifyModelId},
    {"verifyChecksum", &RunOptionsRecord::verifyChecksum, flags::kVerifyChecksum},
    {"verifySize", &RunOptionsRecord::verifySize, flags::kVerifySize},
    {"verifyPassword", &RunOptionsRecord::verifyPassword, flags::kVerifyPassword},
    {"verifyPower", &RunOptionsRecord::verifyPower, flags::kVerifyPower},
    {"reboot", &RunOptionsRecord::reboot, flags::kReboot},
    {"shutdown", &RunOptionsRecord::shutdown, flags::kShutdown},
    {"loadDefaultCmos", &RunOptionsRecord::loadDefaultCmos, flags::kLoadDefaultCmos},
    {"executeFromNewBios", &RunOptionsRecord::executeFromNewBios, flags::kExecuteFromNewBios},
    {"doNotFlashOldBios", &RunOptionsRecord::doNotFlashOldBios, flags::kDoNotFlashOldBios},
};
// Every keep, verify and function bit.
constexpr uint32_t kOptionMask = ~flags::kClearKeepBits | 0x3FF | flags::kDoNotFlashOldBios;

struct RoundTripCase {
  const char* name;
  // Runs while the window is open and the Verify page is showing. It makes its choice through the
  // boxes or in ProgramFlags itself.
  void (*choose)(pagetest::MainWindowStandIn& window, CWnd& keepPage, CWnd& verifyPage);
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

// An engineer's session: some areas kept, some checks and what follows the flash.
void ChooseOnThePages(pagetest::MainWindowStandIn& window, CWnd& keepPage, CWnd& verifyPage) {
  // A page is made the active one before its boxes are clicked.
  window.sheet.SetActivePage(0);
  pagetest::ClickNow(keepPage, keep_data_page::kKbcId);
  pagetest::ClickNow(keepPage, keep_data_page::kBootBlockId);  // was checked: now off
  window.sheet.SetActivePage(1);
  pagetest::ClickNow(verifyPage, verify_page::kShutdownRadioId);
  pagetest::ClickNow(verifyPage, verify_page::kLoadDefaultCmosId);
  pagetest::ClickNow(verifyPage, verify_page::kDoNotFlashOldBiosId);  // checks the date box too
}

// The other way round: what the session left off is on, and the reverse.
void ChooseTheComplement(pagetest::MainWindowStandIn&, CWnd&, CWnd&) {
  // Sets the bits directly, which works because the export reads ProgramFlags and not the boxes.
  // The assignment also drops what start-up had set: the model ID check is on in the options of
  // this run but missing here, so it must come back as 0.
  ProgramFlags = flags::kKeepBootBlock | flags::kKeepEscd | flags::kKeepHdcpKey | flags::kKeepBbvl |
                 flags::kKeepEventLog | flags::kVerifySize | flags::kVerifyPower | flags::kVerifyPassword |
                 flags::kReboot | flags::kExecuteFromNewBios;
}

class ZsetRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {
 protected:
  void SetUp() override { ResetRunState(); }
  void TearDown() override { ResetRunState(); }
  TempFolder folder;
  TestHost host;
};

// Follows the options through a full circle: pages, ProgramFlags, Zset.txt, the combined update
// program, the loader and the options of the next run. The steps before the comparison use ASSERT,
// since a later result would mean nothing after an earlier failure.
TEST_P(ZsetRoundTripTest, TheOptionsComeBackAsExported) {
  const std::string bin = testing::BinDir();
  ASSERT_TRUE(FileExists(bin + "zentrel-combine")) << "build the zentrel-combine target";
  ASSERT_EQ(::mkdir((folder / "Combine").c_str(), 0755), 0);
  // The model ID does not pass through ProgramFlags; the export reads it from this file.
  ASSERT_TRUE(WriteTextFile(folder / "setting.ini", "[CONFIGURATION]\nENABLE_INI_MODEL_ID=1\nMODEL_ID=QX7\n"));

  // This run: start-up's options and bits, then the pages.
  StoreDefaultOptions();
  RunOptions.programDir = folder.path() + "/";
  RunOptions.keepPassword = 1;
  RunOptions.verifyModelId = 1;
  RunOptions.showLogo = 1;
  RunStatus = status::kFoundPassword | status::kFoundKbc | status::kFoundSlaveLogo;
  ImageRecord.bootBlockPresent = 1;
  ApplyKeepOptions();
  ApplyFunctionOptions();
  // Declared outside the block below, so that the pages outlive the window that points to them.
  CKeepDataPage keepPage;
  CVerifyPage verifyPage;
  {
    pagetest::MainWindowStandIn window;
    ASSERT_TRUE(window.Open({&keepPage, &verifyPage}));
    // Shows the Verify page once before the choice is made. Its first showing sets boxes and bits
    // from the options, and if that came later it could undo the flags that ChooseTheComplement
    // assigns.
    ASSERT_TRUE(window.sheet.SetActivePage(1));
    GetParam().choose(window, keepPage, verifyPage);
    window.sheet.SetActivePage(1);
    pagetest::ClickNow(verifyPage, verify_page::kMakeZsetId);
  }
  // Saved now, because the reset before the next run clears the global.
  const uint32_t exported = ProgramFlags;
  ASSERT_EQ(host.Boxes().size(), 1u);
  ASSERT_EQ(host.Boxes()[0].text, "Make zset.txt successfully!");

  // The update program.
  const std::string image = folder / "image.bin";
  // One block of 0x10000 bytes; its content plays no part in the comparison.
  ASSERT_TRUE(WriteTextFile(image, std::string(0x10000, '\x5A')));
  testing::ProcessOptions combine;
  combine.arguments = {"--zset",    folder / "Combine/Zset.txt", "--image",      image, "--out", folder / "update",
                       "--updater", bin + "zentrel-combine",     "--rom-blocks", "16",
                       "--force"};  // a stand-in image: the round trip of the options is tested
  const testing::ProcessResult result = testing::RunProcess(bin + "zentrel-combine", combine);
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << result.error << result.standardError;

  // The next run loads it as its own file.
  ResetRunState();
  StoreDefaultOptions();
  RunOptions.programDir = folder.path() + "/";
  // The same name as the output of the combine step. Together with programDir it makes the loader
  // open the combined file as the running program.
  std::snprintf(RunOptions.exeName, sizeof RunOptions.exeName, "update");
  RunOptions.autoFlash = 1;
  // The same 16 blocks that were passed to the combine step, 0x100000 bytes.
  RomInfo.size = 16 * 0x10000;
  {
    fakes::FakePageContext page(&FreeImageBuffer);
    LoadBiosImage(page);
    // The size of the embedded image and not of the whole update file, which shows that the loader
    // found the image inside it.
    ASSERT_EQ(ImageRecord.size, 0x10000u);
  }
  // Options that were left off are checked for 0 as well. The boot block is the telling one: it is
  // kept by default, but ChooseOnThePages unchecks it, so the imported options must override the
  // default.
  for (const OptionBit& option : kOptionBits)
    EXPECT_EQ(RunOptions.*option.field, (exported & option.bit) ? 1 : 0) << option.name;
  EXPECT_EQ(RunOptions.showLogo, 1);
  EXPECT_EQ(RunOptions.forceReadIni, 0);
  EXPECT_EQ(RunOptions.enableIniModelId, 1);
  EXPECT_STREQ(RunOptions.iniModelId, "QX7");
  // And start-up's bits of that run are the exported ones.
  ApplyKeepOptions();
  ApplyFunctionOptions();
  // The mask drops the bits that are no option, such as the BU code, since the exported text does
  // not carry them.
  EXPECT_EQ(ProgramFlags & kOptionMask, exported & kOptionMask);
}

// The two choices differ in most options, so an import that ignored the text and always gave the
// same result could not pass both.
INSTANTIATE_TEST_SUITE_P(Choices, ZsetRoundTripTest,
                         ::testing::Values(RoundTripCase{"OnThePages", ChooseOnThePages},
                                           RoundTripCase{"Complement", ChooseTheComplement}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zentrel::ui
