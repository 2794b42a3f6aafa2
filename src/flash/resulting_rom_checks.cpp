#include "flash/resulting_rom_checks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/program_request.h"
#include "flash/quiet_rules.h"
#include "image/bios_image_parser.h"
#include "image/keep_data_merge.h"
#include "image/parse_fields.h"
#include "platform/win32api/debug_output.h"
#include "records/bios_image.h"
#include "records/end_reason.h"
#include "records/run_options.h"
#include "records/run_state.h"

namespace zentrel {
namespace {

constexpr uint32_t kBootBlockSize = 0x10000;

// Ties an area's entry in the parser's table to its display name and its bit in ProgramFlags.
// KeptAreasLieInside dereferences what FindAreaField returns for field, so the name must be one
// the table holds.
struct KeptArea {
  const char* field;  // as the parser's area table names it
  const char* name;   // as the status list names it
  uint32_t keepBit;
};

constexpr KeptArea kDmi{"dmiArea", "DMI data", flags::kKeepDmi};
constexpr KeptArea kPassword{"passwordArea", "Password data", flags::kKeepPassword};
constexpr KeptArea kScPassword{"scPasswordArea", "Smart Card Password data", flags::kKeepScPassword};
constexpr KeptArea kBuCode{"buCodeArea", "BU code", flags::kKeepBuCode};
constexpr KeptArea kInvertEeprom{"invertEepromArea", "Invert EEPROM data", flags::kKeepInvertEeprom};
constexpr KeptArea kMasterLogo{"masterLogoArea", "Master logo data", flags::kKeepMasterLogo};
constexpr KeptArea kSlaveLogo{"slaveLogoArea", "Slave logo data", flags::kKeepSlaveLogo};
constexpr KeptArea kEscd{"escdArea", "ESCD data", flags::kKeepEscd};
constexpr KeptArea kKbc{"kbcArea", "KBC Firmware data", flags::kKeepKbc};
constexpr KeptArea kBbvl{"bbvlArea", "BBVL+ Firmware data", flags::kKeepBbvl};
constexpr KeptArea kFingerprint{"fingerprintArea", "Finger Print data", flags::kKeepFingerprint};
constexpr KeptArea kHdcpKey{"hdcpKeyArea", "HDCP Key data", flags::kKeepHdcpKey};
constexpr KeptArea kEventLog{"eventLogArea", "Event Log", flags::kKeepEventLog};
constexpr KeptArea kSlpData{"slpDataArea", "SLP Data", flags::kKeepSlpData};

// The areas each layout's merge carries over, as keep_data_merge.cpp merges them.
constexpr KeptArea kCorvaneAreas[] = {kDmi, kPassword, kScPassword, kBuCode, kInvertEeprom, kMasterLogo, kSlaveLogo};
constexpr KeptArea kAwardAreas[] = {kDmi, kEscd};
constexpr KeptArea kPhoenixAreas[] = {kMasterLogo, kSlaveLogo, kEscd,     kKbc,      kBbvl,    kFingerprint,
                                      kPassword,   kScPassword, kHdcpKey, kEventLog, kSlpData, kInvertEeprom};

template <size_t n>
std::vector<KeptArea> AreasOf(const KeptArea (&areas)[n]) {
  return std::vector<KeptArea>(areas, areas + n);
}

// Chosen by the machine's own flags, not the image's. A layout that the switch does not name gets
// the Corvane list.
std::vector<KeptArea> MergedAreas() {
  switch (layout::Of(RomInfo.flags)) {
    case layout::Kind::Award: return AreasOf(kAwardAreas);
    case layout::Kind::Phoenix: return AreasOf(kPhoenixAreas);
    case layout::Kind::Corvane: break;
  }
  return AreasOf(kCorvaneAreas);
}

void Note(GeneralPageContext& page, const std::string& line) {
  platform::OutputDebugStringA((line + "\n").c_str());
  if (flash::LinesAllowed()) AppendAndSelect(page.StatusList(), line);
}

bool Refuse(GeneralPageContext& page, const std::string& text, int32_t exitCode) {
  platform::OutputDebugStringA((text + "\n").c_str());
  NoteEndReason(text);
  if (flash::BoxesAllowed()) {
    platform::MessageBoxA(page.Owner(), text.c_str(), flash::kErrorCaption, flash::kFailureBoxStyle);
  }
  if (flash::LinesAllowed()) AppendAndSelect(page.StatusList(), text);
  ExitCode = exitCode;
  return false;
}

std::string ModelText(const char* modelId) { return std::string(modelId, strnlen(modelId, 4)); }

// The bytes the driver leaves in the ROM, seen in place: RomInfo.size bytes from the
// image's start, the top block as the ROM holds it while the boot block is kept. For
// as long as the view lives the image's top block holds the ROM's (the image's own set
// aside and put back at the end), so that no second ROM-sized buffer is made.
class ResultingRom {
 public:
  ResultingRom() {
    const bool bootBlockKept = (ProgramOptionBits(ProgramFlags) & program::kWriteBootBlock) == 0;
    if (bootBlockKept && RomInfo.data != nullptr && RomInfo.size >= kBootBlockSize) {
      top_ = ImageRecord.data + RomInfo.size - kBootBlockSize;
      imageTop_.assign(top_, top_ + kBootBlockSize);
      std::memcpy(top_, RomInfo.data + RomInfo.size - kBootBlockSize, kBootBlockSize);
    }
  }
  ~ResultingRom() {
    if (top_ != nullptr) std::memcpy(top_, imageTop_.data(), kBootBlockSize);
  }
  ResultingRom(const ResultingRom&) = delete;
  ResultingRom& operator=(const ResultingRom&) = delete;

  uint8_t* Bytes() const { return ImageRecord.data; }
  uint32_t Size() const { return RomInfo.size; }

 private:
  uint8_t* top_ = nullptr;
  std::vector<uint8_t> imageTop_;
};

// Parses the bytes as the machine's layout parses a loaded image, leaving every record
// of the run as it was: a Phoenix parse also places the ROM copy's areas.
BiosImage ParseAsMachine(const ResultingRom& bytes) {
  const BiosImage savedRom = RomInfo;
  const uint32_t savedStatus = RunStatus;
  const int32_t savedLoaded = RunOptions.imageLoaded;
  BiosImage result;
  result.data = bytes.Bytes();
  result.size = bytes.Size();
  result.flags = RomInfo.flags;
  result.physicalAddress = RomInfo.physicalAddress;
  // A Phoenix ROM shows its flash module only to the parse of a loaded image, which is
  // how the next update will find it (from the image that it then carries).
  RunOptions.imageLoaded = 1;
  ParseBiosImage(result);
  RunOptions.imageLoaded = savedLoaded;
  RunStatus = savedStatus;
  RomInfo = savedRom;
  result.data = nullptr;
  return result;
}

}  // namespace

bool ImageWasLoaded() {
  // All three must hold for false: with no image but ExitCode still 0 the answer is true, so true
  // does not prove that an image is there.
  return !(ImageRecord.size == 0 && RunOptions.imageLoaded == 0 && ExitCode != 0);
}

bool KeptAreasLieInside(GeneralPageContext& page) {
  const bool award = layout::Of(RomInfo.flags) == layout::Kind::Award;
  for (const KeptArea& area : MergedAreas()) {
    if (!(ProgramFlags & area.keepBit)) continue;
    const AreaField& field = *FindAreaField(area.field);
    // The Award merge reads the ROM's DMI data where the image keeps its own: where the
    // ROM's table put it does not matter.
    const bool romCounts = !(award && area.keepBit == flags::kKeepDmi);
    const char* where = (romCounts && (RomInfo.areasOutside & AreaBit(field))) ? "the ROM"
                        : (ImageRecord.areasOutside & AreaBit(field))          ? "the new image"
                                                                               : nullptr;
    // Under /FORCE the merge leaves such an area behind and says so (ReportNotKeptAreas).
    if (where != nullptr && !RunOptions.force) {
      const std::string text = std::string("The data area table of ") + where + " puts " + area.name +
                               " outside its bytes ! (/FORCE flashes without keeping it)";
      return Refuse(page, text, kExitImageRefused);
    }
  }
  return true;
}

void ReportNotKeptAreas(GeneralPageContext& page) {
  for (const NotKeptArea& area : LastNotKeptAreas()) {
    const std::string text = std::string(area.name) + " not kept: " + area.reason;
    std::fprintf(stderr, "%s: %s\n", RunOptions.exeName, text.c_str());
    Note(page, text);
  }
}

bool ResultingRomIsSound(GeneralPageContext& page) {
  // A ROM no larger than its boot block, kept whole: the write could change nothing,
  // and a run that wrote nothing is no update.
  const bool bootBlockKept = (ProgramOptionBits(ProgramFlags) & program::kWriteBootBlock) == 0;
  if (bootBlockKept && RomInfo.size <= kBootBlockSize) {
    const std::string text = "Nothing can be written: the whole ROM is its boot block, which this update keeps !";
    if (!flash::BoxesAllowed()) std::fprintf(stderr, "%s: %s\n", RunOptions.exeName, text.c_str());
    return Refuse(page, text, kExitImageRefused);
  }
  if (ImageRecord.size > RomInfo.size) {
    Note(page, "The new image has " + std::to_string(ImageRecord.size) + " bytes: only the ROM's " +
                   std::to_string(RomInfo.size) + " are written");
  }
  const ResultingRom bytes;
  const BiosImage result = ParseAsMachine(bytes);
  if (result.flashModule == nullptr) {
    return Refuse(page, "The resulting ROM would hold no flash module: nothing was programmed !", kExitImageRefused);
  }
  if ((ProgramFlags & flags::kVerifyModelId) && std::strncmp(result.modelId, RomInfo.modelId, 4) != 0) {
    return Refuse(page,
                  "The resulting ROM would hold model ID \"" + ModelText(result.modelId) + "\", not the machine's \"" +
                      ModelText(RomInfo.modelId) + "\": nothing was programmed !",
                  3);
  }
  return true;
}

}  // namespace zentrel
