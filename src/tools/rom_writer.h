// The pieces the three layout builders share: a writer over the ROM bytes that never
// writes outside them (a broken variant may put a table where it runs past the end),
// the placement of data areas outside the boot block, and the date and version texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/rom_builder.h"

namespace zentrel::tools {

constexpr uint32_t kBlockSize = 0x10000;

class RomWriter {
 public:
  explicit RomWriter(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  size_t size() const { return bytes_.size(); }
  // Each writes the bytes that fall inside the ROM and drops the rest.
  void Bytes(uint64_t offset, const void* data, size_t length);
  void Text(uint64_t offset, std::string_view text, bool terminate = true);
  void U16(uint64_t offset, uint16_t value);
  void U32(uint64_t offset, uint32_t value);
  void Fill(uint64_t offset, uint64_t length, uint8_t value);

 private:
  std::vector<uint8_t>& bytes_;
};

// Hands out room for data areas from a list of free ranges, in order, each area at a
// 256-byte boundary.
class AreaAllocator {
 public:
  void AddRange(uint32_t begin, uint32_t end) { ranges_.emplace_back(begin, end); }
  bool Take(uint32_t length, uint32_t* offset);

 private:
  std::vector<std::pair<uint32_t, uint32_t>> ranges_;
  size_t current_ = 0;
  uint32_t cursor_ = 0;
  bool started_ = false;
};

// The parts of a RomSpec every layout needs, checked once.
struct CheckedSpec {
  const RomSpec* romSpec = nullptr;
  uint32_t size = 0;
  uint32_t topBlock = 0;  // number of the boot block
  uint32_t physicalAddress = 0;
  std::vector<std::string> areas;  // chosen areas, in the layout's order
};
bool CheckSpec(const RomSpec& romSpec, CheckedSpec* checked, std::string* error);

uint32_t AreaLength(const RomSpec& romSpec, const std::string& area);

// "MM/DD/YY" and "HH:MM:SS" characters: two digits each at 0, 3 and 6.
std::string Pick(std::string_view text, std::initializer_list<size_t> positions);
// The value of the leading decimal digits.
uint32_t LeadingNumber(std::string_view digits);
// Text padded with fill or cut to exactly length characters.
std::string Fixed(std::string_view text, size_t length, char fill);

// Fills bytes and places the boot block: everything codeFill, the top block bootBlockFill.
void FillRom(const CheckedSpec& checked, std::vector<uint8_t>& bytes);
// Ranges for the data areas: [firstBegin, firstEnd) and then every whole block that is
// not one of the skipped ones and not the boot block (a one-block ROM has only that).
void AddAreaRanges(const CheckedSpec& checked, AreaAllocator& allocator, uint32_t firstBegin,
                   uint32_t firstEnd, std::initializer_list<uint32_t> skippedBlocks);

// The "Z!DA" table: writes the head and entries at position and records, for each area
// entry, where it points. Entries given as (tag, area name or empty, address, length).
struct TableEntry {
  std::string tag;
  std::string area;  // empty for an entry that is not a data area ("T!B0")
  uint32_t address = 0;
  uint32_t length = 0;
};
void WriteDataAreaTable(RomWriter& writer, uint64_t position, const std::vector<TableEntry>& entries);
// Moves the area entries to places outside the ROM: even ones run past the end, odd
// ones lie below the physical address.
void PointOutside(const CheckedSpec& checked, std::vector<TableEntry>& entries);

bool BuildCorvaneRom(const CheckedSpec& checked, BuiltRom* out, std::string* error);
bool BuildAwardRom(const CheckedSpec& checked, BuiltRom* out, std::string* error);
bool BuildPhoenixRom(const CheckedSpec& checked, BuiltRom* out, std::string* error);

}  // namespace zentrel::tools
