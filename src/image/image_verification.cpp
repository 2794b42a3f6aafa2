#include "image/image_verification.h"

#include <cstring>
#include <string>
#include <string_view>

#include "image/award_checksum.h"
#include "image/byte_reader.h"
#include "platform/win32api/message_box.h"
#include "records/bios_image.h"
#include "records/end_reason.h"
#include "records/run_state.h"
#include "records/string_table.h"

namespace zentrel {
namespace {

constexpr unsigned kErrorBoxStyle = platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST;
constexpr std::string_view kSignature = "T!F0";
constexpr uint32_t kBlockSize = 0x10000;
constexpr uint32_t kSignatureOffset = 8;

enum class Placement { kTop, kAppended };

// One refusal: what the user sees and the two numbers it yields. exitCode goes to the global
// ExitCode, while result goes back to the caller, and the two scales differ: a bad checksum exits
// with 1 but returns 4, a missing signature exits with 11 but returns 5.
struct Failure {
  const char* boxText;
  const char* statusLine;
  Placement placement;
  int32_t exitCode;
  int result;
};

constexpr Failure kSizeZero{"File size error !", "File size is zero !!", Placement::kTop, 2, verify::kSizeError};
constexpr Failure kSizeMismatch{"File size compare error !", "File size is mismatch !!", Placement::kTop, 2,
                                verify::kSizeError};
constexpr Failure kModelMismatch{"Model ID check error !", "Model ID Mismatch !!", Placement::kAppended, 3,
                                 verify::kModelIdMismatch};
constexpr Failure kChecksumBad{"CheckSum check error !", "CheckSum check error !!", Placement::kAppended, 1,
                               verify::kChecksumError};
constexpr Failure kSignatureNotFound{"BIOS F-segment check error !", "Can't find BIOS Signature !!",
                                     Placement::kAppended, 11, verify::kSignatureMissing};

// Either option suppresses every box and status line here, so an unattended run never waits for an
// answer.
bool Quiet() { return RunOptions.silent || RunOptions.remote; }

int Report(GeneralPageContext& page, const Failure& failure) {
  NoteEndReason(failure.boxText);
  if (!Quiet()) {
    platform::MessageBoxA(page.Owner(), failure.boxText, "Zentrel Error", kErrorBoxStyle);
    if (failure.placement == Placement::kTop) {
      InsertAtTop(page.StatusList(), failure.statusLine);
    } else {
      AppendAndSelect(page.StatusList(), failure.statusLine);
    }
  }
  ExitCode = failure.exitCode;
  return failure.result;
}

// Asked only for an image that is not newer than the ROM: true when the user accepts
// flashing it.
bool AcceptOlderImage(GeneralPageContext& page) {
  // Starts as a refusal, so a quiet run, where nobody can be asked, rejects the older image with
  // ExitCode 4.
  bool accepted = false;
  if (!Quiet()) {
    const unsigned style = platform::MB_OKCANCEL | platform::MB_ICONWARNING | platform::MB_TOPMOST;
    const int answer =
        platform::MessageBoxA(page.Owner(), LoadStringResource(strings::kOlderImageQuestion), "Zentrel Warning", style);
    if (answer == platform::IDOK) {
      // With this flag even an OK is turned down: a second box says so and accepted stays false.
      if (ProgramFlags & flags::kDoNotFlashOldBios) {
        platform::MessageBoxA(page.Owner(), LoadStringResource(strings::kOlderImageRefused), "Zentrel Warning",
                              kErrorBoxStyle);
      } else {
        accepted = true;
      }
    }
  }
  if (!accepted) ExitCode = 4;
  return accepted;
}

bool ModelIdsDiffer() {
  // strncmp stops at the first zero byte, so whatever follows a shorter ID's terminator does not
  // count.
  return std::strncmp(ImageRecord.modelId, RomInfo.modelId, sizeof ImageRecord.modelId) != 0;
}

bool SizesDiffer() { return ImageRecord.size != RomInfo.size; }

// The low byte of the image's sum must be zero.
bool ChecksumBad() { return (ImageRecord.checksum & 0xFF) != 0; }

// "T!F0" at offset 8 of some 64 KiB block of the image.
bool SignatureFound() {
  // Only offset 8 of each block is tried: 0x8, 0x10008, 0x20008 and so on. An image of 0x20000
  // bytes gets two tries, and the first match is enough.
  const ByteReader reader = ByteReader::Of(ImageRecord);
  for (size_t block = 0; block * kBlockSize < reader.size(); ++block) {
    if (reader.Matches(block * kBlockSize + kSignatureOffset, kSignature)) return true;
  }
  return false;
}

}  // namespace

int VerifyImage(GeneralPageContext& page) {
  switch (layout::Of(RomInfo.flags)) {
    case layout::Kind::Award: return VerifyAwardImage(page);
    case layout::Kind::Phoenix: return VerifyPhoenixImage(page);
    case layout::Kind::Corvane: break;
  }
  // Tested whatever the flags say, as is the signature at the end; the checks between them run
  // only when their bit in ProgramFlags is set.
  if (ImageRecord.size == 0) return Report(page, kSizeZero);
  if ((ProgramFlags & flags::kVerifySize) && SizesDiffer()) return Report(page, kSizeMismatch);
  // The answer to the older-image question lets the older date through and nothing
  // else: the checks after it still run.
  if ((ProgramFlags & flags::kVerifyReleaseDate) && ImageRecord.releaseDate <= RomInfo.releaseDate &&
      !AcceptOlderImage(page)) {
    return verify::kNotNewer;
  }
  if ((ProgramFlags & flags::kVerifyModelId) && ModelIdsDiffer()) return Report(page, kModelMismatch);
  if ((ProgramFlags & flags::kVerifyChecksum) && ChecksumBad()) return Report(page, kChecksumBad);
  if (!SignatureFound()) return Report(page, kSignatureNotFound);
  return verify::kAccepted;
}

int VerifyAwardImage(GeneralPageContext& page) {
  // The model ID comes before the size here, so an empty image with a foreign ID is reported as a
  // model mismatch.
  if ((ProgramFlags & flags::kVerifyModelId) && ModelIdsDiffer()) return Report(page, kModelMismatch);
  if (ImageRecord.size == 0) return Report(page, kSizeZero);
  if ((ProgramFlags & flags::kVerifySize) && SizesDiffer()) return Report(page, kSizeMismatch);
  if ((ProgramFlags & flags::kVerifyChecksum) && !CheckAwardChecksum(ImageRecord)) {
    return Report(page, kChecksumBad);
  }
  // force skips the date question in this layout only; the other two never look at it. The date is
  // the last check, so the user's answer settles the result.
  if ((ProgramFlags & flags::kVerifyReleaseDate) && !RunOptions.force &&
      ImageRecord.releaseDate <= RomInfo.releaseDate) {
    return AcceptOlderImage(page) ? verify::kAccepted : verify::kNotNewer;
  }
  return verify::kAccepted;
}

int VerifyPhoenixImage(GeneralPageContext& page) {
  if (ImageRecord.size == 0) return Report(page, kSizeZero);
  if (ProgramFlags & flags::kVerifyModelId) {
    // The settings or the image's option string may name the model the ROM is to be
    // taken for.
    if (RunOptions.enableIniModelId == 1) {
      std::memcpy(RomInfo.modelId, RunOptions.iniModelId, 3);
      RomInfo.modelId[3] = '\0';
    }
    if (ModelIdsDiffer()) return Report(page, kModelMismatch);
  }
  if (ProgramFlags & flags::kVerifyReleaseDate) {
    const bool notNewer = ImageRecord.releaseDate < RomInfo.releaseDate ||
                          (ImageRecord.releaseDate == RomInfo.releaseDate && ImageRecord.buildTime <= RomInfo.buildTime);
    if (notNewer && !AcceptOlderImage(page)) return verify::kNotNewer;
  }
  // The driver writes the ROM's size from the image's start: an image of another size
  // would be cut or padded. Checked last, so that the model and date checks keep their
  // own results.
  if ((ProgramFlags & flags::kVerifySize) && SizesDiffer()) return Report(page, kSizeMismatch);
  return verify::kAccepted;
}

}  // namespace zentrel
