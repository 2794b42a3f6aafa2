#include "flash/service_program.h"

#include <vector>

#include "firmware/driver_records.h"
#include "firmware/driver_service.h"
#include "firmware/request_channel.h"
#include "image/image_loading.h"
#include "platform/device/flash_service_client.h"
#include "records/run_state.h"

namespace zentrel {

bool FlashServiceServesRun() { return !platform::flash_service::SocketFor(kFlashDevicePath).empty(); }

void AttachProgramForService() {
  if (!FlashServiceServesRun()) return;
  const std::span<const uint8_t> block = LoadedProgramBlock();
  const uint32_t code = IsNtFamily() ? IOCTL_FLASH_PROGRAM_ROM : IOCTL_VXD_PROGRAM_ROM;
  platform::flash_service::AttachProgram(code, std::vector<uint8_t>(block.begin(), block.end()), ProgramFlags);
}

}  // namespace zentrel
