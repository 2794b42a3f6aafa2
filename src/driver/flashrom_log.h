// Where a flash part's own error and warning lines go (the debug output, events.log).
#pragma once

#include <functional>
#include <string>

namespace zentrel::driver {

using ChipLog = std::function<void(const std::string& line)>;

}  // namespace zentrel::driver
