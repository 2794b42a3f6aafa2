/*
 * Lays out a ROM image in a byte vector. RomWriter's text and integer writers go through Bytes,
 * which clips to the vector's current size. FillRom assigns the whole vector, so it has to run
 * before anything else is written. AddAreaRanges feeds the free ranges from which Take picks
 * offsets, and PointOutside alters entries in place, so it has an effect only before
 * WriteDataAreaTable stores them.
 */
#include "tools/rom_writer.h"

#include <cstring>

namespace zentrel::tools {

void RomWriter::Bytes(uint64_t offset, const void* data, size_t length) {
  if (offset >= bytes_.size()) return;
  // Comparing length with the room left, instead of adding it to offset, keeps a huge length from
  // wrapping past the check.
  const uint64_t room = bytes_.size() - offset;
  const size_t count = length < room ? length : static_cast<size_t>(room);
  std::memcpy(bytes_.data() + offset, data, count);
}

void RomWriter::Text(uint64_t offset, std::string_view text, bool terminate) {
  Bytes(offset, text.data(), text.size());
  // The terminator is clipped on its own: text ending exactly at the ROM's end is kept whole and
  // loses only its zero.
  if (terminate) Fill(offset + text.size(), 1, 0);
}

void RomWriter::U16(uint64_t offset, uint16_t value) {
  const uint8_t le[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  Bytes(offset, le, sizeof le);
}

void RomWriter::U32(uint64_t offset, uint32_t value) {
  const uint8_t le[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                         static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  Bytes(offset, le, sizeof le);
}

void RomWriter::Fill(uint64_t offset, uint64_t length, uint8_t value) {
  if (offset >= bytes_.size()) return;
  const uint64_t room = bytes_.size() - offset;
  std::memset(bytes_.data() + offset, value, length < room ? length : room);
}

bool AreaAllocator::Take(uint32_t length, uint32_t* offset) {
  while (current_ < ranges_.size()) {
    const auto [begin, end] = ranges_[current_];
    if (!started_) {
      cursor_ = begin;
      started_ = true;
    }
    // Rounds up to 256 bytes: 0x1201 becomes 0x1300 and 0x1200 stays. The 64-bit sum cannot wrap
    // near 4 GiB.
    const uint64_t aligned = (static_cast<uint64_t>(cursor_) + 0xFF) & ~uint64_t{0xFF};
    if (aligned + length <= end) {
      *offset = static_cast<uint32_t>(aligned);
      cursor_ = static_cast<uint32_t>(aligned + length);
      return true;
    }
    // What is left of this range is given up for good; a later, smaller area does not come back to
    // it.
    ++current_;
    started_ = false;
  }
  return false;
}

std::string Pick(std::string_view text, std::initializer_list<size_t> positions) {
  std::string picked;
  // A position past the end yields a NUL, so the result has one character per position.
  for (size_t position : positions) picked += position < text.size() ? text[position] : '\0';
  return picked;
}

uint32_t LeadingNumber(std::string_view digits) {
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

std::string Fixed(std::string_view text, size_t length, char fill) {
  std::string fixed(text.substr(0, length));
  fixed.resize(length, fill);
  return fixed;
}

void FillRom(const CheckedSpec& checked, std::vector<uint8_t>& bytes) {
  bytes.assign(checked.size, checked.romSpec->codeFill);
  RomWriter(bytes).Fill(static_cast<uint64_t>(checked.topBlock) * kBlockSize, kBlockSize,
                        checked.romSpec->bootBlockFill);
}

void AddAreaRanges(const CheckedSpec& checked, AreaAllocator& allocator, uint32_t firstBegin,
                   uint32_t firstEnd, std::initializer_list<uint32_t> skippedBlocks) {
  allocator.AddRange(firstBegin, firstEnd);
  const uint32_t firstBlock = firstBegin / kBlockSize;
  for (uint32_t block = 0; block < checked.topBlock; ++block) {
    // The first range's block is left out even where that range covers only part of it, so its
    // remainder is not handed out.
    bool skipped = block == firstBlock;
    for (uint32_t other : skippedBlocks) skipped = skipped || block == other;
    if (!skipped) allocator.AddRange(block * kBlockSize, (block + 1) * kBlockSize);
  }
}

void WriteDataAreaTable(RomWriter& writer, uint64_t position, const std::vector<TableEntry>& entries) {
  writer.Text(position, "Z!DA", false);
  // The length counts the 8-byte head and 12 bytes per entry: three entries give 44.
  writer.U16(position + 4, static_cast<uint16_t>(8 + 12 * entries.size()));
  writer.U16(position + 6, 0);
  uint64_t entry = position + 8;
  for (const TableEntry& e : entries) {
    // The tag has four bytes; the address and length written next cover what a tag of up to twelve
    // characters spills.
    writer.Text(entry, e.tag, false);
    writer.U32(entry + 4, e.address);
    writer.U32(entry + 8, e.length);
    entry += 12;
  }
}

void PointOutside(const CheckedSpec& checked, std::vector<TableEntry>& entries) {
  size_t index = 0;
  for (TableEntry& e : entries) {
    if (e.area.empty()) continue;
    // With address 0xE0000 and size 0x20000, the first area gets 0xFFFF0 and the second 0xDF000.
    e.address = index % 2 == 0 ? checked.physicalAddress + checked.size - 16
                               : checked.physicalAddress - 0x1000;
    ++index;
  }
}

}  // namespace zentrel::tools
