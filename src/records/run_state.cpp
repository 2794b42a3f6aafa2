#include "records/run_state.h"

#include "records/end_reason.h"

#include "records/bios_image.h"

namespace zentrel {

RunOptionsRecord RunOptions;
uint32_t RunStatus = 0;
int32_t ExitCode = 0;
uint32_t ProgramFlags = 0;
BiosImage ImageRecord;
BiosImage RomInfo;
RomDigestRecord RomDigest;

void ResetRunState() {
  RunOptions = RunOptionsRecord{};
  RunStatus = 0;
  ExitCode = 0;
  ProgramFlags = 0;
  ImageRecord = BiosImage{};
  RomInfo = BiosImage{};
  RomDigest = RomDigestRecord{};
  ResetEndReason();
}

}  // namespace zentrel
