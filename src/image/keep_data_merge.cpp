#include "image/keep_data_merge.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "records/run_state.h"
#include "records/bios_image.h"
#include "image/byte_reader.h"

namespace zentrel {
namespace {

struct Area {
  const char* name;
  uint8_t* BiosImage::*pointer;
  uint32_t BiosImage::*length;
  uint32_t keepBit;
  uint32_t foundBit;
};

constexpr Area kDmi{"DMI data", &BiosImage::dmiArea, &BiosImage::dmiLength, flags::kKeepDmi, status::kFoundDmi};
constexpr Area kPassword{"Password data", &BiosImage::passwordArea, &BiosImage::passwordLength,
                         flags::kKeepPassword, status::kFoundPassword};
constexpr Area kScPassword{"Smart Card Password data", &BiosImage::scPasswordArea, &BiosImage::scPasswordLength,
                           flags::kKeepScPassword, status::kFoundScPassword};
constexpr Area kBuCode{"BU code", &BiosImage::buCodeArea, &BiosImage::buCodeLength, flags::kKeepBuCode,
                       status::kFoundBuCode};
constexpr Area kInvertEeprom{"Invert EEPROM data", &BiosImage::invertEepromArea, &BiosImage::invertEepromLength,
                             flags::kKeepInvertEeprom, status::kFoundInvertEeprom};
constexpr Area kMasterLogo{"Master logo data", &BiosImage::masterLogoArea, &BiosImage::masterLogoLength,
                           flags::kKeepMasterLogo, status::kFoundMasterLogo};
constexpr Area kSlaveLogo{"Slave logo data", &BiosImage::slaveLogoArea, &BiosImage::slaveLogoLength,
                          flags::kKeepSlaveLogo, status::kFoundSlaveLogo};
constexpr Area kEscd{"ESCD data", &BiosImage::escdArea, &BiosImage::escdLength, flags::kKeepEscd,
                     status::kFoundEscd};
constexpr Area kKbc{"KBC Firmware data", &BiosImage::kbcArea, &BiosImage::kbcLength, flags::kKeepKbc,
                    status::kFoundKbc};
constexpr Area kBbvl{"BBVL+ Firmware data", &BiosImage::bbvlArea, &BiosImage::bbvlLength, flags::kKeepBbvl,
                     status::kFoundBbvl};
constexpr Area kFingerprint{"Finger Print data", &BiosImage::fingerprintArea, &BiosImage::fingerprintLength,
                            flags::kKeepFingerprint, status::kFoundFingerprint};
constexpr Area kHdcpKey{"HDCP Key data", &BiosImage::hdcpKeyArea, &BiosImage::hdcpKeyLength, flags::kKeepHdcpKey,
                        status::kFoundHdcpKey};
constexpr Area kEventLog{"Event Log", &BiosImage::eventLogArea, &BiosImage::eventLogLength, flags::kKeepEventLog,
                         status::kFoundEventLog};
constexpr Area kSlpData{"SLP Data", &BiosImage::slpDataArea, &BiosImage::slpDataLength, flags::kKeepSlpData,
                        status::kFoundSlpData};

constexpr Area kCorvaneAreas[] = {kDmi, kPassword, kScPassword, kBuCode, kInvertEeprom, kMasterLogo, kSlaveLogo};
constexpr Area kPhoenixAreas[] = {kMasterLogo, kSlaveLogo, kEscd,       kKbc,     kBbvl,    kFingerprint,
                                  kPassword,   kScPassword, kHdcpKey, kEventLog, kSlpData, kInvertEeprom};

std::vector<MergedArea>& MergedAreas() {
  static std::vector<MergedArea> areas;
  return areas;
}

void NoteMerged(const Area& area, const uint8_t* destination, uint32_t count) {
  MergedAreas().push_back({area.name, static_cast<uint32_t>(destination - ImageRecord.data), count});
}

// The image's bytes, and only as far as they lie within the page's image buffer.
ByteReader ImageBytes(const ImageBufferSlot& slot) {
  const ByteReader buffer(slot.start, slot.capacity);
  if (!buffer.ContainsArea(ImageRecord.data, ImageRecord.size)) return ByteReader(nullptr, 0);
  return ByteReader(ImageRecord.data, ImageRecord.size);
}

class Merge {
 public:
  explicit Merge(GeneralPageContext& page)
      : page_(page), rom_(RomInfo.data, RomInfo.size), image_(ImageBytes(page.ImageBuffer())) {}

  static bool Chosen(const Area& area) {
    return (ProgramFlags & area.keepBit) && (RunStatus & area.foundBit);
  }

  // Copies count bytes of the area from source (in the ROM copy) to destination (in
  // the image), or notes why it did not.
  void Copy(const Area& area, const uint8_t* source, uint8_t* destination, uint32_t count) {
    if (count == 0) return;
    if (!rom_.ContainsArea(source, count) || !image_.ContainsArea(destination, count)) {
      Skipped(area);
      return;
    }
    std::memmove(destination, source, count);
    NoteMerged(area, destination, count);
  }

  void Skipped(const Area& area) {
    if (!RunOptions.silent) AppendAndSelect(page_.StatusList(), std::string("Keep data skipped: ") + area.name);
  }

  void Corvane() {
    for (const Area& area : kCorvaneAreas) {
      if (!Chosen(area)) continue;
      const uint32_t length = ImageRecord.*area.length;
      if (length != RomInfo.*area.length || length == 0) continue;
      uint8_t* destination = ImageRecord.*area.pointer;
      const uint8_t* source = RomInfo.*area.pointer;
      if (!rom_.ContainsArea(source, length) || !image_.ContainsArea(destination, length)) {
        Skipped(area);
        continue;
      }
      if (!LeadingTextAgrees(destination, source, length)) continue;
      std::memmove(destination, source, length);
      NoteMerged(area, destination, length);
    }
  }

  void Award() {
    if (Chosen(kDmi) && ImageRecord.dmiLength == RomInfo.dmiLength && ImageRecord.dmiLength != 0) {
      // The ROM's DMI data is taken at the offset where the image keeps its own,
      // whatever the ROM's table said.
      const uint32_t length = ImageRecord.dmiLength;
      const std::optional<size_t> offset = image_.OffsetOf(ImageRecord.dmiArea);
      if (offset && rom_.HasArea(*offset, length)) {
        RomInfo.dmiArea = RomInfo.data + *offset;
        Copy(kDmi, RomInfo.dmiArea, ImageRecord.dmiArea, length);
      } else {
        Skipped(kDmi);
      }
    }
    if (Chosen(kEscd) && ImageRecord.escdLength == RomInfo.escdLength) {
      Copy(kEscd, RomInfo.escdArea, ImageRecord.escdArea, ImageRecord.escdLength);
    }
  }

  void Phoenix() {
    // RomInfo's areas were placed by the image's own table, so the image's lengths
    // serve both.
    for (const Area& area : kPhoenixAreas) {
      if (!Chosen(area)) continue;
      Copy(area, RomInfo.*area.pointer, ImageRecord.*area.pointer, ImageRecord.*area.length);
    }
  }

 private:
  // The first four bytes compared as text, up to and including a zero byte. Both
  // areas hold at least the bytes compared: the comparison stops at their length.
  static bool LeadingTextAgrees(const uint8_t* image, const uint8_t* rom, uint32_t length) {
    const uint32_t compared = length < 4 ? length : 4;
    for (uint32_t k = 0; k < compared; ++k) {
      if (image[k] != rom[k]) return false;
      if (image[k] == 0) return true;
    }
    return true;
  }

  GeneralPageContext& page_;
  ByteReader rom_;
  ByteReader image_;
};

}  // namespace

const std::vector<MergedArea>& LastMergedAreas() { return MergedAreas(); }

int MergeKeptData(GeneralPageContext& page) {
  MergedAreas().clear();
  Merge merge(page);
  switch (layout::Of(RomInfo.flags)) {
    case layout::Kind::Award: merge.Award(); break;
    case layout::Kind::Phoenix: merge.Phoenix(); break;
    case layout::Kind::Corvane: merge.Corvane(); break;
  }
  return 1;
}

}  // namespace zentrel
