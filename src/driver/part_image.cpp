#include "driver/part_image.h"

#include <cstring>
#include <vector>

namespace zentrel::driver {
namespace {

class PartInMemory : public PartImage {
 public:
  explicit PartInMemory(uint32_t size) : bytes_(size) {}
  bool Read(uint32_t offset, uint32_t length, uint8_t* dest) const override {
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    std::memcpy(dest, bytes_.data() + offset, length);
    return true;
  }
  const uint8_t* Bytes() const override { return bytes_.data(); }
  uint8_t* Data() { return bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<PartImage> KeepPart(FlashChip& chip, std::string* error) {
  if (std::unique_ptr<PartImage> pinned = chip.PinPart()) return pinned;
  auto image = std::make_unique<PartInMemory>(chip.PartSize());
  if (!chip.ReadPart(image->Data(), error)) return nullptr;
  return image;
}

}  // namespace zentrel::driver
