#include "tools/elf_debug_sections.h"

#include <string_view>

#include "image/byte_reader.h"

namespace zentrel::tools {
namespace {

// ELF64 header and section header fields (System V gABI).
constexpr size_t kSectionTableOffset = 0x28;  // e_shoff, 8 bytes
constexpr size_t kSectionEntrySize = 0x3A;    // e_shentsize, 2 bytes
constexpr size_t kSectionCount = 0x3C;        // e_shnum
constexpr size_t kNamesSection = 0x3E;        // e_shstrndx
constexpr size_t kSectionName = 0x00;         // sh_name, 4 bytes
constexpr size_t kSectionFileOffset = 0x18;   // sh_offset, 8 bytes
constexpr size_t kSectionSize = 0x20;         // sh_size, 8 bytes
constexpr size_t kEntrySize = 0x40;

std::optional<uint64_t> U64(const ByteReader& reader, size_t offset) {
  const auto low = reader.U32(offset);
  const auto high = reader.U32(offset + 4);
  if (!low || !high) return std::nullopt;
  return static_cast<uint64_t>(*high) << 32 | *low;
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

}  // namespace

std::optional<bool> ElfHasDebugSections(const uint8_t* bytes, size_t size) {
  const ByteReader reader(bytes, size);
  // "\x7f" "ELF", 64-bit, little-endian.
  if (!reader.Matches(0, "\x7f" "ELF") || reader.U8(4) != 2 || reader.U8(5) != 1) return std::nullopt;
  const auto table = U64(reader, kSectionTableOffset);
  const auto entrySize = reader.U16(kSectionEntrySize);
  const auto count = reader.U16(kSectionCount);
  const auto namesIndex = reader.U16(kNamesSection);
  if (!table || !entrySize || !count || !namesIndex || *entrySize != kEntrySize || *namesIndex >= *count)
    return std::nullopt;
  if (*table > size || !reader.Has(static_cast<size_t>(*table), static_cast<size_t>(*count) * kEntrySize))
    return std::nullopt;
  const size_t names = static_cast<size_t>(*table) + static_cast<size_t>(*namesIndex) * kEntrySize;
  const auto namesOffset = U64(reader, names + kSectionFileOffset);
  const auto namesSize = U64(reader, names + kSectionSize);
  if (!namesOffset || !namesSize || *namesOffset > size || !reader.Has(*namesOffset, *namesSize)) return std::nullopt;
  const ByteReader nameTable(bytes + *namesOffset, static_cast<size_t>(*namesSize));

  for (size_t i = 0; i < *count; ++i) {
    const auto name = reader.U32(static_cast<size_t>(*table) + i * kEntrySize + kSectionName);
    if (!name) return std::nullopt;
    const auto end = nameTable.TextEnd(*name);
    if (!end) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(nameTable.data()) + *name, *end - *name);
    if (StartsWith(text, ".debug") || StartsWith(text, ".zdebug")) return true;
  }
  return false;
}

}  // namespace zentrel::tools
