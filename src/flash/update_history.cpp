/*
 * Builds one run's history record step by step and writes it as JSON lines to the history file.
 * The constructor takes what is known at start-up, the Note methods overwrite or add fields as the
 * run proceeds, and both line-writing methods serialise the same record_. AppendIntent comes after
 * NoteMerged and NoteBackup and before programming; Append comes last, once ExitCode is final. The
 * checksum and digest of the resulting ROM are computed from ImageRecord, RomInfo and the boot
 * block bit in ProgramFlags, so they hold only while those stay unchanged.
 */
#include "flash/update_history.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "firmware/program_request.h"
#include "firmware/rom_info.h"
#include "flash/history_file.h"
#include "flash/history_json.h"
#include "flash/update_backup.h"
#include "image/checksum.h"
#include "image/image_loading.h"
#include "image/keep_data_merge.h"
#include "image/rom_digest.h"
#include "platform/files/kept_file.h"
#include "platform/files/system_root.h"
#include "platform/host/user.h"
#include "platform/host/utc_time.h"
#include "platform/modules/module_path.h"
#include "platform/text/error_text.h"
#include "platform/trust/sha256.h"
#include "platform/win32api/debug_output.h"
#include "records/bios_image.h"
#include "records/run_options.h"
#include "records/run_state.h"
#include "startup/startup.h"
#include "platform/files/unguessable_number.h"

namespace zentrel {
namespace {

// The fixed-size fields need not end in a NUL: one filled to its capacity is taken whole, and
// reading stops there.
std::string FieldText(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

}  // namespace

const char* LayoutName(uint32_t romFlags) {
  switch (layout::Of(romFlags)) {
    case layout::Kind::Award: return "award";
    case layout::Kind::Phoenix: return "phoenix";
    // Leaves the switch for the shared return, which also answers for a value outside the
    // enumeration.
    case layout::Kind::Corvane: break;
  }
  return "corvane";
}

namespace {

RomIdentity IdentityOf(const BiosImage& image, uint32_t checksum) {
  return {FieldText(image.modelId, sizeof image.modelId), FieldText(image.version, sizeof image.version),
          FieldText(image.releaseDateText, sizeof image.releaseDateText), checksum};
}

bool WritesBootBlock() { return (ProgramOptionBits(ProgramFlags) & program::kWriteBootBlock) != 0; }

// The sum of the ROM the request leaves: the image's bytes below the boot block, and
// in it the image's or the ROM's own, by the request's bit.
uint32_t ResultingChecksum() {
  const uint32_t size = RomInfo.size;
  // First offset that keeps the ROM's own bytes. With the boot block kept, a 0x80000-byte ROM and
  // a 0x10000-byte block give 0x70000; a ROM no larger than the block gives 0, so nothing comes
  // from the image. With it written, the offset is size and the kept part is empty.
  const uint32_t bootBlock = WritesBootBlock() ? size : (size > kRomBlockSize ? size - kRomBlockSize : 0);
  const uint32_t kept = RomInfo.data != nullptr ? SumBytes(RomInfo.data + bootBlock, size - bootBlock) : 0;
  // The image must already be known to cover the ROM, as nothing is checked here. The mask keeps
  // the sum modulo 65536: 0xFFF0 + 0x20 becomes 0x0010.
  return (SumBytes(ImageRecord.data, bootBlock) + kept) & 0xFFFF;
}

std::string ImageSource() {
  // The named file even when it could not be loaded: the record says what was tried.
  const std::string& path = NamedImagePath();
  // An image path equal to the updater's own file means the image it carries, so it counts as
  // embedded too.
  return path.empty() || path == ProgramFilePath() ? "embedded" : path;
}

}  // namespace

std::string HistoryPath() { return platform::SystemRoot() + "history.jsonl"; }

std::string NewRunId() {
  std::string id;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    // Zero padding keeps each part at eight digits, so 0x1a2b gives "00001a2b" and four parts
    // always make 32. The ninth byte of part is for the NUL.
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(platform::UnguessableNumber()));
    id += part;
  }
  return id;
}

std::string ResultingRomSha256() {
  const uint32_t size = RomInfo.size;
  // An image that does not cover the ROM has no resulting ROM to digest; the empty string says so.
  if (ImageRecord.data == nullptr || ImageRecord.size < size) return {};
  const uint32_t bootBlock = WritesBootBlock() ? size : (size > kRomBlockSize ? size - kRomBlockSize : 0);
  if (bootBlock == size || RomInfo.data == nullptr) return Sha256Hex(ImageRecord.data, bootBlock);
  // The image below the kept boot block, then the ROM's own top: digested where they lie,
  // without a copy of the ROM they make.
  return DigestHex(platform::Sha256Joined(ImageRecord.data, bootBlock, RomInfo.data + bootBlock, size - bootBlock));
}

UpdateHistory::UpdateHistory(bool checkOnly) {
  record_.runId = NewRunId();
  record_.time = platform::UtcNow().iso8601;
  record_.run = checkOnly ? "check" : "update";
  // Stands until SetOutcome or NoteEndingSignal replaces it, so a run that stops early without
  // either is recorded as failed.
  record_.outcome = "failed";
  record_.user = platform::UserName();
  record_.program = platform::ModuleFileName();
  record_.imageSource = ImageSource();
  record_.layout = LayoutName(RomInfo.flags);
  record_.before = IdentityOf(RomInfo, RomInfo.checksum & 0xFFFF);
  record_.bootBlock = WritesBootBlock() ? "written" : "kept";
}

void UpdateHistory::NoteVerification() {
  struct Check {
    uint32_t bit;
    const char* name;
  };
  static constexpr Check kChecks[] = {{flags::kVerifySize, "size"},
                                      {flags::kVerifyModelId, "modelId"},
                                      {flags::kVerifyChecksum, "checksum"},
                                      {flags::kVerifyReleaseDate, "releaseDate"},
                                      {flags::kDoNotFlashOldBios, "noOlderBios"}};
  // Emptied first, so that a second call replaces the list instead of doubling it.
  record_.verification.clear();
  for (const Check& check : kChecks) {
    if (ProgramFlags & check.bit) record_.verification.emplace_back(check.name);
  }
  // The Corvane layout always looks for the BIOS signature.
  if (layout::Of(RomInfo.flags) == layout::Kind::Corvane) record_.verification.emplace_back("signature");
}

void UpdateHistory::NoteMerged() {
  // Source and boot block are taken again over the constructor's values, so that they describe the
  // same request as the checksum below.
  record_.imageSource = ImageSource();
  record_.bootBlock = WritesBootBlock() ? "written" : "kept";
  // The names come from the image, but the checksum is that of the mixed ROM: with the boot block
  // kept it can differ from the image's own.
  record_.after = IdentityOf(ImageRecord, ResultingChecksum());
  record_.keptAreas.clear();
  for (const MergedArea& area : LastMergedAreas()) record_.keptAreas.push_back({area.name, area.offset, area.length});
  record_.notKept.clear();
  for (const NotKeptArea& area : LastNotKeptAreas()) record_.notKept.push_back({area.name, area.reason});
}

// Replaces the constructor's values, which describe the process running this code.
void UpdateHistory::NoteClient(const std::string& user, const std::string& program) {
  record_.user = user;
  record_.program = program;
}

void UpdateHistory::NoteBackup(const std::string& path, const std::string& sha256) {
  record_.backup = path;
  record_.backupSha256 = sha256;
}

bool UpdateHistory::AppendIntent(int* error) {
  // Both digests are set before the appends_ test, so Record() carries them even when another
  // process writes the lines.
  record_.romSha256 = DigestHex(DigestOfRom());
  record_.writeSha256 = ResultingRomSha256();
  if (!appends_) return true;
  // A copy is marked as the intent; record_ keeps its own entry kind and outcome for the final
  // line.
  UpdateRecord intent = record_;
  intent.entry = history_entry::kIntent;
  intent.outcome = "unfinished";
  const std::string path = HistoryPath();
  RotateHistoryIfFull(path);
  if (!platform::AppendLine(path, FormatHistoryLine(intent), error)) return false;
  // Set only once the line is kept, as it stops Append from rotating the file in between.
  intentAppended_ = true;
  return true;
}

void UpdateHistory::NoteChipBackup(const std::string& path, const std::string& sha256) {
  record_.chipBackup = path;
  record_.chipBackupSha256 = sha256;
}

void UpdateHistory::NoteWriteCheck(const WriteVerification& verification) {
  switch (verification.outcome) {
    case WriteVerification::Outcome::NotRun: record_.verifyAfterWrite = {"not run", 0}; break;
    case WriteVerification::Outcome::Matched: record_.verifyAfterWrite = {"passed", 0}; break;
    case WriteVerification::Outcome::Differs: record_.verifyAfterWrite = {"failed", verification.offset}; break;
    case WriteVerification::Outcome::ReadFailed: record_.verifyAfterWrite = {"read-back failed", 0}; break;
  }
}

void UpdateHistory::NotePartAfterFailure(const PartAfterFailure& part) {
  // For the other states romDiffers stays absent, which differs from a range of 0 to 0.
  if (part.state == PartAfterFailure::State::Damaged) record_.romDiffers = RangeRecord{part.first, part.last};
}

void UpdateHistory::NoteEnding(bool restart, bool shutdown) {
  record_.restart = restart;
  record_.shutdown = shutdown;
}

void UpdateHistory::NoteEndingSignal(int signal) {
  // A nonzero signal makes Append ignore ExitCode: signal 15 is recorded as result -1 and status
  // 143.
  endingSignal_ = signal;
  record_.outcome = "cancelled";
}

void UpdateHistory::Append() {
  if (appended_) return;
  // Set before the write is tried, so a failed append is not repeated by a later call.
  appended_ = true;
  record_.resultCode = endingSignal_ != 0 ? -1 : ExitCode;
  record_.exitStatus = endingSignal_ != 0 ? 128 + endingSignal_ : ExitStatusOf(ExitCode);
  if (!appends_) return;
  const std::string path = HistoryPath();
  // A run's intent and outcome stay in one file.
  if (!intentAppended_) RotateHistoryIfFull(path);
  int error = 0;
  if (platform::AppendLine(path, FormatHistoryLine(record_), &error)) return;
  const std::string text = "cannot append to the update history " + path + ": " + platform::ErrorText(error);
  std::fprintf(stderr, "%s: %s\n", RunOptions.exeName, text.c_str());
  platform::OutputDebugStringA((text + "\n").c_str());
}

}  // namespace zentrel
