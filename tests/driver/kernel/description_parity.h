// machine.ini as the kernel driver reads it against the Linux module's reading of the
// same text: the name of the first field the two disagree on, or nothing. Where the
// kernel is stricter by design (a ROM name with ':' or of 256 bytes or more names a
// stream or no file of Windows and keeps the default; a ROM type past the 26 characters
// the firmware writes is not kept; more than 32 fault entries), the difference is
// allowed.
#pragma once

#include <string>
#include <string_view>

namespace zentrel::kernel_testing {

std::string DescriptionDifference(std::string_view ini);

}  // namespace zentrel::kernel_testing
