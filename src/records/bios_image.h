// The record that describes one BIOS image in memory. The program keeps two for its
// whole life: the image record (the new image) and RomInfo (the copy of the ROM).
#pragma once

#include <cstdint>

namespace zentrel {

struct BiosImage {
  uint32_t physicalAddress = 0;
  uint32_t size = 0;
  uint32_t flags = 0;           // 0x08 Award layout, 0x10 Phoenix layout, neither: Corvane
  uint8_t* data = nullptr;      // not owned
  char version[32] = {};
  uint8_t* serialNumber = nullptr;  // into data; may be null
  char modelId[4] = {};
  uint32_t checksum = 0;
  uint32_t f0Block = 0;
  uint32_t romDataAddress = 0;
  uint8_t* flashModule = nullptr;   // into data; the "T!FR" tag
  uint8_t* buCodeArea = nullptr;
  uint32_t buCodeLength = 0;
  uint8_t* dmiArea = nullptr;
  uint32_t dmiLength = 0;
  uint8_t* escdArea = nullptr;
  uint32_t escdLength = 0;
  uint8_t* passwordArea = nullptr;
  uint32_t passwordLength = 0;
  uint8_t* scPasswordArea = nullptr;
  uint32_t scPasswordLength = 0;
  uint8_t* invertEepromArea = nullptr;
  uint32_t invertEepromLength = 0;
  uint8_t* masterLogoArea = nullptr;
  uint32_t masterLogoLength = 0;
  uint8_t* slaveLogoArea = nullptr;
  uint32_t slaveLogoLength = 0;
  uint8_t* kbcArea = nullptr;
  uint32_t kbcLength = 0;
  uint8_t* bbvlArea = nullptr;
  uint32_t bbvlLength = 0;
  uint8_t* fingerprintArea = nullptr;
  uint32_t fingerprintLength = 0;
  uint32_t lockBitTable[65] = {};
  char releaseDateText[9] = {};
  char buildTimeText[9] = {};
  char romTypeText[27] = {};
  uint32_t fSegmentAddress = 0;
  int32_t bootBlockPresent = 0;
  uint32_t releaseDate = 0;
  uint32_t buildTime = 0;
  uint32_t romInfoEbx = 0;
  uint8_t* hdcpKeyArea = nullptr;
  uint32_t hdcpKeyLength = 0;
  uint8_t* eventLogArea = nullptr;
  uint32_t eventLogLength = 0;
  uint8_t* slpDataArea = nullptr;
  uint32_t slpDataLength = 0;
  // One bit per data area, in the order of the parser's area table: the image's own
  // table placed the area (partly) outside its bytes, so it was not set.
  uint32_t areasOutside = 0;
};

extern BiosImage ImageRecord;  // the new image
extern BiosImage RomInfo;      // the current ROM

namespace layout {
constexpr uint32_t kAward = 0x08;
constexpr uint32_t kPhoenix = 0x10;
constexpr uint32_t kPowerCheck = 0x02;
enum class Kind { Corvane, Award, Phoenix };
// The Award bit wins when both are set.
constexpr Kind Of(uint32_t romFlags) {
  return (romFlags & kAward) ? Kind::Award : (romFlags & kPhoenix) ? Kind::Phoenix : Kind::Corvane;
}
}  // namespace layout

}  // namespace zentrel
