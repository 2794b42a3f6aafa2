// A number nobody else can guess, for the names of temporary files (with the process id
// and a counter beside it) and for run ids. Taken from the system's random source,
// without the cost of opening a generator for each name.
#pragma once

#include <cstdint>

namespace zentrel::platform {

uint32_t UnguessableNumber();

}  // namespace zentrel::platform
