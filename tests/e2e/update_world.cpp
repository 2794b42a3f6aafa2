/*
 * Builds a machine and an update program on disk by running the project's tools as child
 * processes, starts the program against them, and judges a run by the files it leaves. The
 * constructor makes the machine and keeps a copy of its ROM; a failure there waits in setupError_
 * until Ready() reports it. MakeProgram() has to come before Run(), which starts the file it
 * wrote. Rom(), OutsideTheRegion() and the queries on events.log read the disk at each call, so
 * they show the state of that moment. On the flashrom back end the ROM is a slice of the chip
 * image, and RegionInChip() says which.
 */
#include "update_world.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "driver/flashrom_settings.h"
#include "platform/files/path_lock.h"
#include "platform/machine/machine_config.h"

namespace zentrel::e2e {

namespace fs = std::filesystem;
using testing::BinDir;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::RunProcess;

namespace {

// 64 KiB. It is both the top block RomHoldsUpdate() can expect to be kept and the unit a region
// must be a multiple of before FillAroundTheRegion() touches the chip.
constexpr uint32_t kBootBlockSize = 0x10000;

// The name is appended to BinDir() as it is, so BinDir() has to end in a separator. The result
// comes back unjudged; callers pass it to Succeeded().
ProcessResult RunTool(const std::string& tool, const std::vector<std::string>& arguments) {
  ProcessOptions options;
  options.arguments = arguments;
  options.timeout = std::chrono::seconds(60);
  return RunProcess(BinDir() + tool, options);
}

// The status counts only for a process that ended by itself, so both parts are needed.
bool Succeeded(const ProcessResult& result) { return result.exited && result.exitStatus == 0; }

// The bytes of a chip around its BIOS region: no erased bytes, so that an erase or a
// write that strays outside the region shows.
uint8_t OutsideByte(size_t offset) { return static_cast<uint8_t>(0x5A ^ (offset * 13) ^ (offset >> 12)); }

}  // namespace

// A missing name gives an empty string, which AreasOf() then fails to parse and so leaves out.
std::string InspectReport::Field(const std::string& name) const {
  const auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

// The output is parsed even when the tool failed, so a caller has to look at ok before it relies
// on the fields.
InspectReport Inspect(const std::string& layout, const std::string& file, bool loaded) {
  std::vector<std::string> arguments = {"--layout", layout};
  if (loaded) arguments.push_back("--loaded");
  arguments.push_back(file);
  const ProcessResult result = RunTool("zentrel-inspect", arguments);
  InspectReport report;
  report.ok = Succeeded(result);
  report.text = result.standardOutput;
  std::istringstream lines(result.standardOutput);
  for (std::string line; std::getline(lines, line);) {
    // Split at the first ": " only, so "a: b: c" gives the field "a" with the value "b: c". A line
    // without the separator stays in text alone, and a repeated name keeps its last value.
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) report.fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return report;
}

// Keeps the order of names but drops those not found, so a caller that needs them all compares the
// two sizes, as RomHoldsUpdate() does.
std::vector<AreaRange> AreasOf(const InspectReport& report, const std::vector<std::string>& names) {
  std::vector<AreaRange> areas;
  for (const std::string& name : names) {
    unsigned offset = 0;
    unsigned length = 0;
    // Both numbers are read as hexadecimal: "offset 1000 length 200" is 4096 and 512. A line with
    // only one of them does not count.
    if (std::sscanf(report.Field(name).c_str(), "offset %x length %x", &offset, &length) == 2) {
      areas.push_back({name, offset, length});
    }
  }
  return areas;
}

// Positions must lie in 0 to 33, since the index is not checked. {0, 5} gives "100001" followed by
// 28 zeros.
std::string OptionString(std::initializer_list<int> positionsOn) {
  std::string options(34, '0');
  for (int position : positionsOn) options[static_cast<size_t>(position)] = '1';
  return options;
}

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

const char* BackendName(Backend backend) { return backend == Backend::Flashrom ? "flashrom" : "emulated"; }

// The back end is turned into mkrom arguments while the delegated call's own arguments are
// evaluated; the other constructor then reads it back from them, so backend_ is set in one place
// for both ways of asking.
UpdateWorld::UpdateWorld(std::string layout, Backend backend, std::vector<std::string> mkromArguments)
    : UpdateWorld(std::move(layout), [&] {
        if (backend == Backend::Flashrom) mkromArguments.insert(mkromArguments.begin(), {"--backend", "flashrom"});
        return mkromArguments;
      }()) {}

UpdateWorld::UpdateWorld(std::string layout, std::vector<std::string> mkromArguments) : layout_(std::move(layout)) {
  // Written as i + 1 < size() because size() - 1 would wrap round for an empty list. Only the
  // two-argument form is recognised.
  for (size_t i = 0; i + 1 < mkromArguments.size(); ++i) {
    if (mkromArguments[i] == "--backend" && mkromArguments[i + 1] == "flashrom") backend_ = Backend::Flashrom;
  }
  for (const char* folder : {"program", "root"}) fs::create_directories(base_ / folder);
  std::vector<std::string> arguments = {"machine", "--layout", layout_, "--out", MachineDir()};
  arguments.insert(arguments.end(), mkromArguments.begin(), mkromArguments.end());
  const ProcessResult made = RunTool("zentrel-mkrom", arguments);
  if (!Succeeded(made)) {
    setupError_ = "zentrel-mkrom failed: " + made.standardError + made.error;
    return;
  }
  // The ROM is as large as its newer image (the chip may be larger).
  romSize_ = testing::ReadFileBytes(NewImagePath()).size();
  // Has to run before the original is taken: until then the ROM lies in the chip's top bytes,
  // while Rom() reads it at the region machine.ini names.
  if (backend_ == Backend::Flashrom) FillAroundTheRegion();
  originalRom_ = Rom();
  if (originalRom_.empty()) setupError_ = "no ROM in " + RomPath();
}

// Gives offset and size, not offset and end. machine.ini is read again at each call, and the place
// is worked out by the driver's own PlaceRegion(); nullopt means it found none for a chip of this
// size.
std::optional<std::pair<size_t, size_t>> UpdateWorld::RegionInChip(size_t chipSize) const {
  const std::vector<uint8_t> ini = testing::ReadFileBytes(MachineDir() + "/machine.ini");
  const platform::MachineConfig config =
      platform::ParseMachineConfig(std::string_view(reinterpret_cast<const char*>(ini.data()), ini.size()));
  driver::FlashromSettings settings;
  settings.region = config.region;
  settings.size = config.flashSize;
  driver::RegionPlace place;
  std::string error;
  if (!driver::PlaceRegion(settings, chipSize, &place, &error)) return std::nullopt;
  return std::make_pair(size_t{place.offset}, size_t{place.size});
}

void UpdateWorld::FillAroundTheRegion() {
  std::vector<uint8_t> chip = testing::ReadFileBytes(ChipPath());
  const auto region = RegionInChip(chip.size());
  // Only a region of whole blocks holds the ROM zentrel-mkrom put in the chip's top.
  if (!region || region->second >= chip.size() || region->second % kBootBlockSize != 0) return;
  // Copied out before the loop below overwrites the whole chip. With a 0x1000000 byte chip and a
  // region of 0x100000 at 0x200000, the ROM is taken from 0xF00000 and put back at 0x200000.
  const std::vector<uint8_t> rom(chip.end() - static_cast<std::ptrdiff_t>(region->second), chip.end());
  for (size_t i = 0; i < chip.size(); ++i) chip[i] = OutsideByte(i);
  std::copy(rom.begin(), rom.end(), chip.begin() + static_cast<std::ptrdiff_t>(region->first));
  if (!testing::WriteTextFile(ChipPath(), std::string(chip.begin(), chip.end()))) {
    setupError_ = "cannot write " + ChipPath();
  }
}

std::vector<uint8_t> UpdateWorld::Rom() const {
  if (backend_ == Backend::Emulated) return testing::ReadFileBytes(MachineDir() + "/rom.bin");
  const std::vector<uint8_t> chip = testing::ReadFileBytes(ChipPath());
  if (const auto region = RegionInChip(chip.size())) {
    const auto start = chip.begin() + static_cast<std::ptrdiff_t>(region->first);
    return std::vector<uint8_t>(start, start + static_cast<std::ptrdiff_t>(region->second));
  }
  // Without a placed region the top romSize_ bytes stand for the ROM. The size check also keeps
  // the start below from falling before the beginning of a smaller chip.
  if (romSize_ == 0 || chip.size() < romSize_) return chip;
  return std::vector<uint8_t>(chip.end() - static_cast<std::ptrdiff_t>(romSize_), chip.end());
}

std::vector<uint8_t> UpdateWorld::OutsideTheRegion() const {
  std::vector<uint8_t> chip = testing::ReadFileBytes(ChipPath());
  const auto region = RegionInChip(chip.size());
  if (backend_ == Backend::Emulated || !region) return {};
  // Erasing the region joins both sides: the first byte after it moves to index region->first, so
  // an index past that point is no longer a chip offset.
  chip.erase(chip.begin() + static_cast<std::ptrdiff_t>(region->first),
             chip.begin() + static_cast<std::ptrdiff_t>(region->first + region->second));
  return chip;
}

// On flashrom each call writes the copy anew, so the file shows the ROM at the time of the call;
// ask again after a run.
std::string UpdateWorld::RomPath() const {
  if (backend_ == Backend::Emulated) return MachineDir() + "/rom.bin";
  const std::string copy = base_ / "chip-region.bin";
  const std::vector<uint8_t> rom = Rom();
  testing::WriteTextFile(copy, std::string(rom.begin(), rom.end()));
  return copy;
}

UpdateWorld::~UpdateWorld() = default;

// Call it before MakeProgram() and WriteSettings(): ProgramDir() follows the new folder at once,
// but files already written stay in the old one.
void UpdateWorld::UseProgramFolder(const std::string& relative) {
  programFolder_ = relative;
  fs::create_directories(ProgramDir());
}

::testing::AssertionResult UpdateWorld::Ready() const {
  if (!setupError_.empty()) return ::testing::AssertionFailure() << setupError_;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult UpdateWorld::MakeProgram(std::optional<std::string> optionString, const std::string& name,
                                                    std::string image,
                                                    const std::vector<std::string>& combineArguments) {
  // Set first because ProgramPath() below is built from it; Run() and OpenToEveryone() go by the
  // same name later.
  programName_ = name;
  if (image.empty()) image = NewImagePath();
  std::vector<std::string> arguments = {"--image", image, "--out", ProgramPath(),
                                        "--updater", BinDir() + testing::ProgramFileName("zentrel")};
  // No option string means no --options at all, which is different from passing an empty one.
  if (optionString) {
    arguments.push_back("--options");
    arguments.push_back(*optionString);
  }
  arguments.insert(arguments.end(), combineArguments.begin(), combineArguments.end());
  const ProcessResult combined = RunTool("zentrel-combine", arguments);
  if (!Succeeded(combined)) {
    return ::testing::AssertionFailure() << "zentrel-combine failed: " << combined.standardError << combined.error;
  }
  // Removed first: the Windows standard library refuses to copy over an existing file.
  std::error_code error;
  fs::remove(ProgramDir() + "/flash.sys", error);
  // Only the copy is judged: copy_file sets error anew, and removing a file that is not there is
  // no error.
  fs::copy_file(testing::BuiltDriverFile(), ProgramDir() + "/flash.sys", error);
  if (error) return ::testing::AssertionFailure() << "cannot copy flash.sys: " << error.message();
  return ::testing::AssertionSuccess();
}

bool UpdateWorld::WriteSettings(const std::string& text) const {
  return testing::WriteTextFile(ProgramDir() + "/setting.ini", text);
}

ProcessOptions UpdateWorld::OptionsFor(const Launch& launch) const {
  ProcessOptions options;
  options.environment["ZENTREL_SYSTEM_ROOT"] = RootDir();
  options.environment["ZENTREL_MACHINE"] = MachineDir();
  options.environment["ZENTREL_UI"] = "terminal";
  // Applied after the world's own variables so that a test can replace them, such as ZENTREL_UI.
  for (const auto& [name, value] : launch.environment) options.environment[name] = value;
  options.removeEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "ZENTREL_DEBUG"};
  options.standardInput = launch.standardInput;
  options.timeout = launch.timeout;
  options.arguments = launch.arguments;
  return options;
}

// A run that does not start, hangs or dies by a signal fails the test here; the exit status is
// left to the caller. If both user flags are set, asUnprivilegedUser wins.
ProcessResult UpdateWorld::Run(const Launch& launch) const {
  ProcessOptions options = OptionsFor(launch);
  std::string program = ProgramPath();
  if (launch.asUnprivilegedUser) {
    program = "/usr/bin/setpriv";
    // setpriv is now the process started, so the program's path becomes an argument and the
    // launch's own arguments must be added again after it.
    options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", ProgramPath()};
    options.arguments.insert(options.arguments.end(), launch.arguments.begin(), launch.arguments.end());
  } else if (launch.withoutReadOverride) {
    program = "/usr/bin/setpriv";
    // Root passes file permissions through these two capabilities. At exec it regains whatever is
    // in its bounding or inheritable set, so they have to leave both for file modes to bind it.
    options.arguments = {"--bounding-set=-dac_read_search,-dac_override",
                         "--inh-caps=-dac_read_search,-dac_override", ProgramPath()};
    options.arguments.insert(options.arguments.end(), launch.arguments.begin(), launch.arguments.end());
  }
  ProcessResult result = RunProcess(program, options);
  EXPECT_TRUE(result.started) << result.error;
  EXPECT_FALSE(result.timedOut);
  EXPECT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.standardError;
  return result;
}

ProcessResult UpdateWorld::RunSilent(std::vector<std::string> extra) const {
  Launch launch;
  launch.arguments = {"/SILENT"};
  launch.arguments.insert(launch.arguments.end(), extra.begin(), extra.end());
  return Run(launch);
}

std::string UpdateWorld::Events() const { return testing::ReadTextFile(MachineDir() + "/events.log"); }

bool UpdateWorld::ProgramRequested() const {
  // The added newline lets the first line match too, while "program " inside a line does not.
  const std::string events = "\n" + Events();
  return events.find("\nprogram ") != std::string::npos;
}

bool UpdateWorld::Programmed() const {
  std::istringstream lines(Events());
  for (std::string line; std::getline(lines, line);) {
    // One written request is enough: a refused one followed by a successful one gives true.
    if (line.rfind("program ", 0) == 0 && line.find(" written=0") == std::string::npos) return true;
  }
  return false;
}

// flags is compared with the start of the logged value, so an empty string accepts any line that
// begins with "restart flags=".
bool UpdateWorld::RestartRequested(const std::string& flags) const {
  const std::string events = "\n" + Events();
  return events.find("\nrestart flags=" + flags) != std::string::npos;
}

bool ProgrammingLockHeld(const std::string& path) {
#ifdef _WIN32
  platform::PathLock probe;
  bool busy = false;
  std::string error;
  // A failure for another reason than a holder leaves busy false and counts as not held.
  if (!probe.TryLock(path, &busy, &error)) return busy;
  probe.Unlock();
  return false;
#else
  struct stat info {};
  // A path that does not exist yet is not locked, so WaitUntilProgramming() may start before it
  // appears.
  if (::stat(path.c_str(), &info) != 0) return false;
  std::ifstream locks("/proc/locks");
  // The kernel prints device and inode as "08:01:5678 ". The colon and the space pin both ends, so
  // 678 or 56789 does not match.
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("FLOCK") != std::string::npos && line.find("WRITE") != std::string::npos &&
        line.find(inode) != std::string::npos) {
      return true;
    }
  }
  return false;
#endif
}

// Looks every 5 ms, so a lock held for less can be missed. A limit of zero returns false without a
// look.
bool WaitUntilProgramming(const std::string& path, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ProgrammingLockHeld(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Changes only what exists now, so call it after MakeProgram(). Folders get 0777 and files 0666,
// with 0111 added for the program so that it can still be started.
void UpdateWorld::OpenToEveryone() const {
  ::chmod(base_.path().c_str(), 0777);
  // The iterator yields what lies below the base folder but not the folder itself, hence the
  // separate chmod above.
  for (const auto& entry : fs::recursive_directory_iterator(base_.path())) {
    ::chmod(entry.path().string().c_str(), entry.is_directory() ? 0777 : 0666 | (entry.path().filename() == programName_ ? 0111 : 0));
  }
}

::testing::AssertionResult RomHoldsUpdate(const UpdateWorld& world, const InspectReport& areaReport,
                                          const std::vector<std::string>& keptAreas, bool bootBlockKept) {
  const std::vector<uint8_t> rom = world.Rom();
  const std::vector<uint8_t> newImage = testing::ReadFileBytes(world.NewImagePath());
  const std::vector<uint8_t>& original = world.OriginalRom();
  // One index runs through all three images below, so their sizes must agree.
  if (rom.size() != original.size() || newImage.size() != original.size()) {
    return ::testing::AssertionFailure() << "sizes: ROM " << rom.size() << ", original " << original.size()
                                         << ", new image " << newImage.size();
  }
  const std::vector<AreaRange> areas = AreasOf(areaReport, keptAreas);
  // An area left out here would be compared with the new image instead and give a misleading
  // mismatch.
  if (areas.size() != keptAreas.size()) {
    return ::testing::AssertionFailure() << "not every kept area was found:\n" << areaReport.text;
  }
  std::vector<bool> kept(rom.size(), false);
  for (const AreaRange& area : areas) {
    for (uint32_t i = area.offset; i < area.offset + area.length && i < kept.size(); ++i) kept[i] = true;
  }
  if (bootBlockKept) {
    // For a ROM of 0x100000 bytes this marks 0xF0000 to 0xFFFFF. The ROM must be at least 64 KiB,
    // as the subtraction is unsigned.
    for (size_t i = rom.size() - kBootBlockSize; i < rom.size(); ++i) kept[i] = true;
  }
  size_t keptBytesThatDiffer = 0;
  for (size_t i = 0; i < rom.size(); ++i) {
    const uint8_t expected = kept[i] ? original[i] : newImage[i];
    if (rom[i] != expected) {
      char where[96];
      std::snprintf(where, sizeof where, "byte 0x%zx is 0x%02x, expected 0x%02x (%s)", i, rom[i], expected,
                    kept[i] ? "the machine's own" : "the new image's");
      return ::testing::AssertionFailure() << where;
    }
    // Only a kept byte that differs between the images tells keeping from overwriting. With
    // nothing to keep, the count is not asked for.
    if (kept[i] && original[i] != newImage[i]) ++keptBytesThatDiffer;
  }
  // A kept area that the new image holds alike would prove nothing.
  if (keptBytesThatDiffer == 0 && (bootBlockKept || !areas.empty())) {
    return ::testing::AssertionFailure() << "the kept bytes are the same in both images";
  }
  return ::testing::AssertionSuccess();
}

// The status is printed even when the process did not exit by itself; Run() reports a signal or a
// timeout.
std::string Described(const ProcessResult& result) {
  return "status " + std::to_string(result.exitStatus) + "\n--- output ---\n" + result.standardOutput +
         "\n--- errors ---\n" + result.standardError;
}

}  // namespace zentrel::e2e
