// Verification of a loaded image against the current ROM before it is programmed:
// size, model ID, checksum, release date and, for the Corvane layout, the BIOS
// signature, each by the rules of the ROM's layout and as the verify bits of
// ProgramFlags ask. A refusal is reported on the page and stored in ExitCode.
#pragma once

#include "records/page_context.h"

namespace zentrel {

// Results of the verification operations.
namespace verify {
constexpr int kAccepted = 0;
constexpr int kSizeError = 1;
constexpr int kNotNewer = 2;
constexpr int kModelIdMismatch = 3;
constexpr int kChecksumError = 4;
constexpr int kSignatureMissing = 5;
}  // namespace verify

// Verifies the image record against RomInfo by the layout of RomInfo.flags; 0 when
// the image may be flashed.
int VerifyImage(GeneralPageContext& page);
int VerifyAwardImage(GeneralPageContext& page);
int VerifyPhoenixImage(GeneralPageContext& page);

}  // namespace zentrel
