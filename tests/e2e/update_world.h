// The world of one end-to-end run: a machine made by zentrel-mkrom, an update program
// made by zentrel-combine in a program folder of its own with flash.sys beside it, a
// fresh system root, and the real program started as a process against them. Every
// folder is new and removed with the world.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/process_runner.h"
#include "support/temp_folder.h"

namespace zentrel::e2e {

// What zentrel-inspect finds in an image: "name: value" lines.
struct InspectReport {
  bool ok = false;
  std::map<std::string, std::string> fields;
  std::string text;
  std::string Field(const std::string& name) const;
};
InspectReport Inspect(const std::string& layout, const std::string& file, bool loaded);

struct AreaRange {
  std::string name;
  uint32_t offset = 0;
  uint32_t length = 0;
};
// The areas the report names with "offset X length Y".
std::vector<AreaRange> AreasOf(const InspectReport& report, const std::vector<std::string>& names);

// The option string with the given positions on ('1') and every other one off ('0').
std::string OptionString(std::initializer_list<int> positionsOn);

// Positions of the option string, as an image block's options name them.
namespace option {
constexpr int kKeepDmi = 0;
constexpr int kKeepPassword = 1;
constexpr int kKeepBootBlock = 5;
constexpr int kKeepEscd = 6;
constexpr int kKeepEventLog = 14;
constexpr int kVerifyReleaseDate = 17;
constexpr int kVerifyModelId = 18;
constexpr int kVerifyChecksum = 19;
constexpr int kVerifySize = 20;
constexpr int kExecuteFromNewBios = 27;
}  // namespace option

// Where the machine's ROM lives: the ROM file of the emulated back end, or a chip of
// flashrom's dummy programmer (its image chip.bin, the ROM in its top bytes).
enum class Backend { Emulated, Flashrom };
const char* BackendName(Backend backend);

class UpdateWorld {
 public:
  // zentrel-mkrom machine --layout `layout` plus `mkromArguments` (with "--backend
  // flashrom" among them, the ROM is a chip's).
  UpdateWorld(std::string layout, std::vector<std::string> mkromArguments = {});
  UpdateWorld(std::string layout, Backend backend, std::vector<std::string> mkromArguments = {});
  ~UpdateWorld();

  // Set up by the constructor; a test asserts it first.
  ::testing::AssertionResult Ready() const;

  // Combines the updater with `image` (default: the machine's new.bin) into
  // ProgramDir()/name, with the option string when given, and puts flash.sys beside it
  // (testing::BuiltDriverFile()).
  // `combineArguments` go to zentrel-combine as well (--force, --sign KEY).
  ::testing::AssertionResult MakeProgram(std::optional<std::string> optionString = std::nullopt,
                                         const std::string& name = "update", std::string image = {},
                                         const std::vector<std::string>& combineArguments = {});
  // Writes setting.ini beside the program.
  bool WriteSettings(const std::string& text) const;

  struct Launch {
    std::vector<std::string> arguments{};
    std::string standardInput{};
    std::map<std::string, std::string> environment{};  // over the world's own
    bool asUnprivilegedUser = false;                   // as nobody, through setpriv
    bool withoutReadOverride = false;  // the administrator without the right to read any file
    std::chrono::milliseconds timeout{90000};          // then the run counts as hung
  };
  testing::ProcessResult Run(const Launch& launch) const;
  // The program's arguments and environment for a run (the world's own folders).
  testing::ProcessOptions OptionsFor(const Launch& launch) const;
  testing::ProcessResult RunSilent(std::vector<std::string> extra = {}) const;

  const std::string& Layout() const { return layout_; }
  // The program folder below the world's own folder ("program" unless changed).
  void UseProgramFolder(const std::string& relative);
  std::string ProgramDir() const { return base_ / programFolder_; }
  std::string ProgramPath() const { return ProgramDir() + "/" + programName_; }
  std::string MachineDir() const { return base_ / "machine"; }
  std::string RootDir() const { return base_ / "root"; }
  // A file holding the ROM as it is now: the emulated ROM file itself, or a copy of the
  // chip's BIOS region.
  std::string RomPath() const;
  std::string ChipPath() const { return MachineDir() + "/chip.bin"; }
  Backend BackendInUse() const { return backend_; }
  std::string NewImagePath() const { return MachineDir() + "/new.bin"; }

  // The ROM: the emulated ROM file, or the chip's BIOS region as machine.ini places it
  // (REGION, else the top SIZE bytes, else the whole chip).
  std::vector<uint8_t> Rom() const;
  // A chip's bytes before and after its BIOS region, joined (none on the emulated back
  // end). zentrel-mkrom's chip is rewritten with no erased byte there and the ROM at
  // REGION.
  std::vector<uint8_t> OutsideTheRegion() const;
  const std::vector<uint8_t>& OriginalRom() const { return originalRom_; }
  std::string Events() const;
  // events.log holds a "program" line: the request was made (written or not)...
  bool ProgramRequested() const;
  // ...and the ROM was written by it.
  bool Programmed() const;
  bool RestartRequested(const std::string& flags) const;
  bool RomUnchanged() const { return Rom() == originalRom_; }

  // Makes every folder of the world reachable and writable by any user.
  void OpenToEveryone() const;

 private:
  std::optional<std::pair<size_t, size_t>> RegionInChip(size_t chipSize) const;
  void FillAroundTheRegion();

  std::string layout_;
  Backend backend_ = Backend::Emulated;
  testing::TempFolder base_{"zentrel-e2e"};
  std::string programFolder_ = "program";
  std::string programName_ = "update";
  std::string setupError_;
  std::vector<uint8_t> originalRom_;
  size_t romSize_ = 0;
};

// The ROM after a successful update: every byte of `keptAreas` (names as zentrel-inspect
// prints them, placed as `areaReport` finds them) and, when `bootBlockKept`, of the top
// 64 KiB still as the machine had it; every other byte as the new image has it.
::testing::AssertionResult RomHoldsUpdate(const UpdateWorld& world, const InspectReport& areaReport,
                                          const std::vector<std::string>& keptAreas, bool bootBlockKept);

// The arguments of first, then those of second.
std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second);

// Whether a process holds the exclusive lock a programming run takes on path (a machine
// folder, a chip image). On Linux the kernel's list of locks is read, so looking never
// takes the lock and never tells a shared read lock for it; elsewhere the lock is tried.
bool ProgrammingLockHeld(const std::string& path);
// Waits (bounded) until it is held; false when it never was.
bool WaitUntilProgramming(const std::string& path, std::chrono::milliseconds limit);

// What a calling script sees: "0 (success)".
std::string Described(const testing::ProcessResult& result);

}  // namespace zentrel::e2e
