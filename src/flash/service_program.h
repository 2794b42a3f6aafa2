// A run whose flash device is the flash service's: the service holds the policy and
// keeps the records. The program's block goes with the programming request, so that
// the service can hold the bytes to be written to its own trusted keys and merge, and
// the run writes no backup or history of its own (the service writes both in its state
// folder, where every administrator reads them).
#pragma once

namespace zentrel {

// Whether this run's "\\.\flash" is the flash service's.
bool FlashServiceServesRun();

// Called before the merge changes the image: the loaded program's block, as it was
// read, and ProgramFlags as the merge is made, go with the programming request. Does
// nothing when the device is in this process.
void AttachProgramForService();

}  // namespace zentrel
