// The services that guard and end a flash: the power test, restart and shutdown.
#pragma once

namespace zentrel {

// True when flashing may go on: on mains power and a battery reading of at least 20
// percent that is neither "no battery" (128) nor "critical" (4). A failed query fails.
bool CheckPowerSupply();

// Start a restart or shutdown (forced on the NT family, which needs the shutdown
// privilege first). True when it was requested; a failure is silent.
bool RebootSystem();
bool ShutdownSystem();

}  // namespace zentrel
