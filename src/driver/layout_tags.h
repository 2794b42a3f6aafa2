// Which of the three layouts a ROM has, told by each layout's own tag: "T!F0" at offset
// 8 of a 64 KiB block (Corvane), "*BS1" (Award), "BCPSYS" (Phoenix). For a chip whose
// machine description names no FLAGS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zentrel::driver {

// The FLAGS byte of the one layout whose tag the bytes hold, with *decidedBy naming the
// tag; nullopt with a reason when no tag or the tags of two layouts are found.
std::optional<uint8_t> RecogniseLayout(const uint8_t* rom, size_t size, std::string* decidedBy, std::string* error);

}  // namespace zentrel::driver
