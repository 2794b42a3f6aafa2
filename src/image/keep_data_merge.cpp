#include "image/keep_data_merge.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "records/run_state.h"
#include "records/bios_image.h"
#include "image/byte_reader.h"
#include "image/parse_fields.h"

namespace zentrel {
namespace {

struct Area {
  const char* name;
  const char* field;  // as the parser's area table names it
  uint8_t* BiosImage::*pointer;
  uint32_t BiosImage::*length;
  uint32_t keepBit;
  uint32_t foundBit;
};

constexpr Area kDmi{"DMI data", "dmiArea", &BiosImage::dmiArea, &BiosImage::dmiLength, flags::kKeepDmi, status::kFoundDmi};
constexpr Area kPassword{"Password data", "passwordArea", &BiosImage::passwordArea, &BiosImage::passwordLength,
                         flags::kKeepPassword, status::kFoundPassword};
constexpr Area kScPassword{"Smart Card Password data", "scPasswordArea", &BiosImage::scPasswordArea, &BiosImage::scPasswordLength,
                           flags::kKeepScPassword, status::kFoundScPassword};
constexpr Area kBuCode{"BU code", "buCodeArea", &BiosImage::buCodeArea, &BiosImage::buCodeLength, flags::kKeepBuCode,
                       status::kFoundBuCode};
constexpr Area kInvertEeprom{"Invert EEPROM data", "invertEepromArea", &BiosImage::invertEepromArea, &BiosImage::invertEepromLength,
                             flags::kKeepInvertEeprom, status::kFoundInvertEeprom};
constexpr Area kMasterLogo{"Master logo data", "masterLogoArea", &BiosImage::masterLogoArea, &BiosImage::masterLogoLength,
                           flags::kKeepMasterLogo, status::kFoundMasterLogo};
constexpr Area kSlaveLogo{"Slave logo data", "slaveLogoArea", &BiosImage::slaveLogoArea, &BiosImage::slaveLogoLength,
                          flags::kKeepSlaveLogo, status::kFoundSlaveLogo};
constexpr Area kEscd{"ESCD data", "escdArea", &BiosImage::escdArea, &BiosImage::escdLength, flags::kKeepEscd,
                     status::kFoundEscd};
constexpr Area kKbc{"KBC Firmware data", "kbcArea", &BiosImage::kbcArea, &BiosImage::kbcLength, flags::kKeepKbc,
                    status::kFoundKbc};
constexpr Area kBbvl{"BBVL+ Firmware data", "bbvlArea", &BiosImage::bbvlArea, &BiosImage::bbvlLength, flags::kKeepBbvl,
                     status::kFoundBbvl};
constexpr Area kFingerprint{"Finger Print data", "fingerprintArea", &BiosImage::fingerprintArea, &BiosImage::fingerprintLength,
                            flags::kKeepFingerprint, status::kFoundFingerprint};
constexpr Area kHdcpKey{"HDCP Key data", "hdcpKeyArea", &BiosImage::hdcpKeyArea, &BiosImage::hdcpKeyLength, flags::kKeepHdcpKey,
                        status::kFoundHdcpKey};
constexpr Area kEventLog{"Event Log", "eventLogArea", &BiosImage::eventLogArea, &BiosImage::eventLogLength, flags::kKeepEventLog,
                         status::kFoundEventLog};
constexpr Area kSlpData{"SLP Data", "slpDataArea", &BiosImage::slpDataArea, &BiosImage::slpDataLength, flags::kKeepSlpData,
                        status::kFoundSlpData};

// The order of the rows is the order of copying, and so the order in LastMergedAreas; should two
// areas overlap in the image, the later row wins.
constexpr Area kCorvaneAreas[] = {kDmi, kPassword, kScPassword, kBuCode, kInvertEeprom, kMasterLogo, kSlaveLogo};
constexpr Area kPhoenixAreas[] = {kMasterLogo, kSlaveLogo, kEscd,       kKbc,     kBbvl,    kFingerprint,
                                  kPassword,   kScPassword, kHdcpKey, kEventLog, kSlpData, kInvertEeprom};

// Lives for the whole program, so the list outlasts the Merge that filled it.
std::vector<MergedArea>& MergedAreas() {
  static std::vector<MergedArea> areas;
  return areas;
}

std::vector<NotKeptArea>& NotKeptAreas() {
  static std::vector<NotKeptArea> areas;
  return areas;
}

// Call only after the destination has passed its bounds check: the offset is its distance from
// ImageRecord.data, so an area at data + 0x1F000 is noted as 0x1F000.
void NoteMerged(const Area& area, const uint8_t* destination, uint32_t count) {
  MergedAreas().push_back({area.name, static_cast<uint32_t>(destination - ImageRecord.data), count});
}

void NoteNotKept(const Area& area, std::string reason) { NotKeptAreas().push_back({area.name, std::move(reason)}); }

uint32_t OutsideBit(const Area& area) {
  const AreaField* field = FindAreaField(area.field);
  return field != nullptr ? AreaBit(*field) : 0;
}

// Why an area the ROM holds and the merge did not copy stays behind, in the order the
// merge's own conditions are tried.
std::string LengthsReason(uint32_t romLength, uint32_t imageLength) {
  if (imageLength == 0) return "the new image has no such area";
  return std::to_string(romLength) + " bytes in the ROM, " + std::to_string(imageLength) + " in the new image";
}

// The image's bytes, and only as far as they lie within the page's image buffer.
ByteReader ImageBytes(const ImageBufferSlot& slot) {
  // When the image does not lie within the slot, the empty reader makes the later bounds checks
  // fail, so areas are skipped instead of written outside the buffer.
  const ByteReader buffer(slot.start, slot.capacity);
  if (!buffer.ContainsArea(ImageRecord.data, ImageRecord.size)) return ByteReader(nullptr, 0);
  return ByteReader(ImageRecord.data, ImageRecord.size);
}

class Merge {
 public:
  explicit Merge(GeneralPageContext& page) : rom_(RomInfo.data, RomInfo.size), image_(ImageBytes(page.ImageBuffer())) {}

  static bool Chosen(const Area& area) {
    return (ProgramFlags & area.keepBit) && (RunStatus & area.foundBit);
  }

  void Corvane() {
    for (const Area& area : kCorvaneAreas) {
      if (!Chosen(area) || !RomHolds(area)) continue;
      const uint32_t length = RomInfo.*area.length;
      if (!Comparable(area, length)) continue;
      uint8_t* destination = ImageRecord.*area.pointer;
      const uint8_t* source = RomInfo.*area.pointer;
      if (!Reachable(area, source, destination, length)) continue;
      if (!LeadingTextAgrees(destination, source, length)) {
        NoteNotKept(area, "its first bytes differ between the ROM and the new image");
        continue;
      }
      CopyBytes(area, source, destination, length);
    }
  }

  void Award() {
    // The ROM's DMI data is taken at the offset where the image keeps its own, whatever
    // the ROM's table said: only the length of the ROM's entry counts, even when the
    // entry places it outside the ROM.
    if (Chosen(kDmi) && RomInfo.dmiLength != 0) {
      const uint32_t length = RomInfo.dmiLength;
      const std::optional<size_t> offset = image_.OffsetOf(ImageRecord.dmiArea);
      if (Comparable(kDmi, length)) {
        if (offset && rom_.HasArea(*offset, length)) {
          RomInfo.dmiArea = RomInfo.data + *offset;
          if (Reachable(kDmi, RomInfo.dmiArea, ImageRecord.dmiArea, length)) {
            CopyBytes(kDmi, RomInfo.dmiArea, ImageRecord.dmiArea, length);
          }
        } else {
          NoteNotKept(kDmi, "the new image places it beyond the ROM's bytes");
        }
      }
    }
    if (Chosen(kEscd) && RomHolds(kEscd) && Comparable(kEscd, RomInfo.escdLength) &&
        Reachable(kEscd, RomInfo.escdArea, ImageRecord.escdArea, RomInfo.escdLength)) {
      CopyBytes(kEscd, RomInfo.escdArea, ImageRecord.escdArea, RomInfo.escdLength);
    }
  }

  void Phoenix() {
    // RomInfo's areas were placed by the image's own table, so the image's lengths
    // serve both.
    for (const Area& area : kPhoenixAreas) {
      if (!Chosen(area)) continue;
      if (ImageRecord.areasOutside & OutsideBit(area)) {
        NoteNotKept(area, "the new image's data area table puts it outside the image");
        continue;
      }
      const uint32_t length = ImageRecord.*area.length;
      if (length == 0) continue;
      if (Reachable(area, RomInfo.*area.pointer, ImageRecord.*area.pointer, length)) {
        CopyBytes(area, RomInfo.*area.pointer, ImageRecord.*area.pointer, length);
      }
    }
  }

 private:
  // Whether the ROM has anything of the area to keep: bytes, or an entry of its table
  // that could not be placed.
  static bool RomHolds(const Area& area) {
    if (RomInfo.areasOutside & OutsideBit(area)) {
      NoteNotKept(area, "the ROM's data area table puts it outside the ROM");
      return false;
    }
    return RomInfo.*area.length != 0;
  }

  // The image must hold the area with the ROM's length.
  static bool Comparable(const Area& area, uint32_t romLength) {
    if (ImageRecord.areasOutside & OutsideBit(area)) {
      NoteNotKept(area, "the new image's data area table puts it outside the image");
      return false;
    }
    const uint32_t imageLength = ImageRecord.*area.length;
    if (imageLength != romLength) {
      NoteNotKept(area, LengthsReason(romLength, imageLength));
      return false;
    }
    return true;
  }

  // Both sides lie wholly inside their buffers (the ROM copy; the image within the
  // page's image buffer).
  bool Reachable(const Area& area, const uint8_t* source, const uint8_t* destination, uint32_t count) const {
    if (rom_.ContainsArea(source, count) && image_.ContainsArea(destination, count)) return true;
    NoteNotKept(area, "it does not lie inside the ROM copy and the image buffer");
    return false;
  }

  static void CopyBytes(const Area& area, const uint8_t* source, uint8_t* destination, uint32_t count) {
    std::memmove(destination, source, count);
    NoteMerged(area, destination, count);
  }

  // The first four bytes compared as text, up to and including a zero byte. Both
  // areas hold at least the bytes compared: the comparison stops at their length.
  static bool LeadingTextAgrees(const uint8_t* image, const uint8_t* rom, uint32_t length) {
    // Image bytes 41 00 17 22 and ROM bytes 41 00 99 05 agree, since the shared zero at index 1
    // ends the text. A difference before that refuses the area, and an area of two bytes has just
    // those two compared.
    const uint32_t compared = length < 4 ? length : 4;
    for (uint32_t k = 0; k < compared; ++k) {
      if (image[k] != rom[k]) return false;
      if (image[k] == 0) return true;
    }
    return true;
  }

  ByteReader rom_;
  ByteReader image_;
};

}  // namespace

const std::vector<MergedArea>& LastMergedAreas() { return MergedAreas(); }
const std::vector<NotKeptArea>& LastNotKeptAreas() { return NotKeptAreas(); }

int MergeKeptData(GeneralPageContext& page) {
  MergedAreas().clear();
  NotKeptAreas().clear();
  Merge merge(page);
  switch (layout::Of(RomInfo.flags)) {
    case layout::Kind::Award: merge.Award(); break;
    case layout::Kind::Phoenix: merge.Phoenix(); break;
    case layout::Kind::Corvane: merge.Corvane(); break;
  }
  return 1;
}

}  // namespace zentrel
