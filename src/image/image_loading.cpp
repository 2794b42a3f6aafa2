#include "image/image_loading.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/bios_image_parser.h"
#include "image/bios_info_lists.h"
#include "image/checksum.h"
#include "image/program_trust.h"
#include "image/seal_check.h"
#include "image/marker_scan.h"
#include "image/rom_digest.h"
#include "platform/device/driver_address.h"
#include "platform/device/driver_memory_block.h"
#include "platform/files/case_insensitive_path.h"
#include "platform/files/read_only_file.h"
#include "platform/host/user.h"
#include "platform/trust/trusted_keys.h"
#include "platform/win32api/debug_output.h"
#include "platform/win32api/message_box.h"
#include "records/bios_image.h"
#include "records/end_reason.h"
#include "records/run_options.h"
#include "records/run_state.h"
#include "startup/startup.h"

namespace zentrel {
namespace {

constexpr char kNoEmbeddedImage[] = "This program carries no BIOS image";
constexpr unsigned kFailureBoxStyle = platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST;

bool AllocateImageBuffer(ImageBufferSlot& slot) {
  const uint64_t capacity = static_cast<uint64_t>(RomInfo.size) + kImageBufferSlack;
  if (capacity > UINT32_MAX) return false;
  auto* start = static_cast<uint8_t*>(platform::AllocateDriverMemory(static_cast<size_t>(capacity)));
  if (start == nullptr) return false;
  // The programming request hands this buffer to the driver by its 32-bit address.
  if (platform::RegisterDriverBuffer(start, static_cast<size_t>(capacity)) == 0) {
    platform::FreeDriverMemory(start);
    return false;
  }
  slot.start = start;
  slot.capacity = static_cast<uint32_t>(capacity);
  return true;
}

void ReportOpenFailure(GeneralPageContext& page, uint32_t systemError) {
  ExitCode = 9;
  char text[64];
  std::snprintf(text, sizeof text, "Could not open file. (0x%x)", systemError);
  NoteEndReason(text);
  if (!RunOptions.silent && !RunOptions.remote) {
    platform::MessageBoxA(page.Owner(), text, "Zentrel error", kFailureBoxStyle);
  }
  if (!RunOptions.silent) AppendAndSelect(page.StatusList(), "Could not open file");
}

// Several files answer to the name in other cases: none is picked, and the user is
// told which, beside the open failure.
void ReportAmbiguousName(const std::string& path) {
  std::string names;
  for (const std::string& candidate : platform::ResolvePathIgnoringCase(path).candidates) {
    names += (names.empty() ? "" : ", ") + candidate;
  }
  std::fprintf(stderr, "%s: %s: more than one file has this name in another case: %s\n", RunOptions.exeName,
               path.c_str(), names.c_str());
}

void ReportReadFailure(GeneralPageContext& page) {
  ExitCode = 10;
  NoteEndReason("Read File Error !");
  if (!RunOptions.silent && !RunOptions.remote) {
    platform::MessageBoxA(page.Owner(), "Read File Error !", "Zentrel Error", kFailureBoxStyle);
  }
  if (!RunOptions.silent) AppendAndSelect(page.StatusList(), "Read File Error !!");
}

void RefuseImage(GeneralPageContext& page, const char* text, int32_t exitCode) {
  ExitCode = exitCode;
  ImageRecord.size = 0;
  platform::OutputDebugStringA((std::string(text) + "\n").c_str());
  NoteEndReason(text);
  if (!RunOptions.silent && !RunOptions.remote) {
    platform::MessageBoxA(page.Owner(), text, "Zentrel Error", kFailureBoxStyle);
  }
  if (!RunOptions.silent) AppendAndSelect(page.StatusList(), text);
}

// A sealed block must hold the bytes its maker sealed and end the file; with trusted keys
// in the system root, only a block signed by one of them is an image at all.
bool SealAndSignatureHold(GeneralPageContext& page, const uint8_t* bytes, size_t n, const EmbeddedScan& scan) {
  // The ROM's digest, which its backup needs before any write, is taken beside the image's.
  const SealCheck seals = CheckSeals(bytes, n, scan, RomBytesWithoutDigest());
  if (seals.alongsideDigest) NoteRomDigest(*seals.alongsideDigest);
  const TrustVerdict verdict = JudgeTrust(seals, platform::ReadTrustedKeys(platform::TrustedKeysFolder(), platform::IsAdministrator()));
  switch (verdict.result) {
    case TrustVerdict::Result::kTrusted: return true;
    case TrustVerdict::Result::kDamaged: RefuseImage(page, verdict.text.c_str(), 1); return false;
    case TrustVerdict::Result::kRefused: RefuseImage(page, verdict.text.c_str(), kExitImageRefused); return false;
  }
  return false;
}

bool NamesAFile() { return RunOptions.fileNameGiven == 1 && RunOptions.fileName[0] != '\0'; }

std::string& LastLoadedPath() {
  static std::string path;
  return path;
}

std::string& LastNamedPath() {
  static std::string path;
  return path;
}

std::span<const uint8_t>& LastProgramBlock() {
  static std::span<const uint8_t> block;
  return block;
}

std::string TextOf(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

bool PointsInto(const uint8_t* pointer, const uint8_t* start, size_t length) {
  const auto p = reinterpret_cast<uintptr_t>(pointer);
  const auto s = reinterpret_cast<uintptr_t>(start);
  return pointer != nullptr && p >= s && p - s <= length;
}

}  // namespace

std::string AutomaticImagePath() {
  if (NamesAFile()) {
    std::string name = TextOf(RunOptions.fileName, sizeof RunOptions.fileName);
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    // An absolute Linux path names its file whatever the flag says.
    if (RunOptions.fileNameRelative == 1 && name.front() != '/') return RunOptions.programDir + name;
    return name;
  }
  return ProgramFilePath();
}

void LoadBiosImage(GeneralPageContext& page) {
  // The driver may be reading the buffer right now.
  if (RunOptions.programmingActive) return;

  ImageBufferSlot& slot = page.ImageBuffer();
  if (slot.start == nullptr && !AllocateImageBuffer(slot)) {
    ReportReadFailure(page);
    return;
  }

  std::string path;
  bool nameCut = false;
  bool ownProgram = false;
  if (RunOptions.autoFlash == 1 || RunOptions.ftpFileSet == 1) {
    path = AutomaticImagePath();
    nameCut = RunOptions.fileNameGiven == 1 && RunOptions.fileNameCut == 1;
    ownProgram = !NamesAFile();
  } else {
    FileNameChooser& dialog = page.FileNameDialog();
    dialog.DoModal();
    if (dialog.Cancelled()) return;
    path = dialog.ChosenFileName();
  }
  LastNamedPath() = path;
  LastProgramBlock() = {};

  // Nothing downloads the configured file, so there is nothing to load: fail as an
  // unreadable file rather than describe bytes that were never read.
  if (RunOptions.ftpFileSet == 1) {
    ImageRecord.size = 0;
    ReportReadFailure(page);
    return;
  }

  platform::ReadOnlyFile file;
  uint32_t systemError = 0;
  // A name cut to the field's room could open another file: refuse it as unopenable.
  if (nameCut) {
    ReportOpenFailure(page, ENAMETOOLONG);
    return;
  }
  if (!file.Open(path, &systemError)) {
    if (systemError == ENOTUNIQ) ReportAmbiguousName(path);
    ReportOpenFailure(page, systemError);
    return;
  }
  size_t bytesRead = 0;
  if (!file.Read(slot.start, slot.capacity, &bytesRead, &systemError)) {
    ImageRecord.size = 0;
    ReportReadFailure(page);
    return;
  }
  const EmbeddedScan scan = ScanForEmbeddedImage(
      slot.start, bytesRead, [](const char* options) { ApplyOptionString(options); });
  file.Close();
  // The program's own file without an appended block is the updater alone: there is
  // no image in it to offer, however its bytes would parse.
  if (ownProgram && !scan.markerFound) {
    RefuseImage(page, kNoEmbeddedImage, 10);
    return;
  }
  if (!SealAndSignatureHold(page, slot.start, bytesRead, scan)) return;
  ImageRecord.data = slot.start + scan.imageOffset;
  ImageRecord.size = static_cast<uint32_t>(scan.imageSize);
  LastLoadedPath() = path;
  const size_t blockStart = SealedBlockStart(slot.start, bytesRead, scan);
  LastProgramBlock() = std::span<const uint8_t>(slot.start + blockStart, bytesRead - blockStart);

  RunOptions.imageLoaded = 1;
  if (!RunOptions.silent) AppendAndSelect(page.StatusList(), "Loading BIOS binary file OK !!!");
  ParseBiosImage(ImageRecord);
  ComputeChecksum(ImageRecord);
  if (RunOptions.silent) return;
  page.PostToMainWindow(kImageLoadedMessage, 0, 0);
  FillNewBiosInfoList(page.NewBiosList());
}

const std::string& LoadedImagePath() { return LastLoadedPath(); }
const std::string& NamedImagePath() { return LastNamedPath(); }
std::span<const uint8_t> LoadedProgramBlock() { return LastProgramBlock(); }

void FreeImageBuffer(ImageBufferSlot& slot) {
  if (slot.start == nullptr) return;
  LastLoadedPath().clear();
  LastNamedPath().clear();
  LastProgramBlock() = {};
  // Leave no pointer of the image record into memory that is about to go.
  BiosImage& r = ImageRecord;
  for (uint8_t** field : {&r.data, &r.serialNumber, &r.flashModule, &r.buCodeArea, &r.dmiArea, &r.escdArea,
                          &r.passwordArea, &r.scPasswordArea, &r.invertEepromArea, &r.masterLogoArea,
                          &r.slaveLogoArea, &r.kbcArea, &r.bbvlArea, &r.fingerprintArea, &r.hdcpKeyArea,
                          &r.eventLogArea, &r.slpDataArea}) {
    if (PointsInto(*field, slot.start, slot.capacity)) *field = nullptr;
  }
  if (r.data == nullptr) r.size = 0;
  platform::UnregisterDriverBuffer(slot.start);
  platform::FreeDriverMemory(slot.start);
  slot = ImageBufferSlot{};
}

}  // namespace zentrel
