#include "support/verify_merge_input.h"

#include <cstring>

#include "records/run_state.h"
#include "image/bios_image_parser.h"
#include "image/checksum.h"
#include "image/image_verification.h"
#include "image/keep_data_merge.h"
#include "platform/win32api/message_box.h"
#include "support/fake_page_context.h"
#include "support/fuzz_check.h"
#include "support/fuzz_input.h"
#include "support/record_checks.h"

namespace zentrel::fuzzing {
namespace {

constexpr uint8_t kBufferFill = 0xEE;

// Every question gets the same answer; notices are simply acknowledged.
class FixedAnswers : public platform::MessageBoxHandler {
 public:
  // Installs itself on construction and restores the previous handler on destruction, so the
  // answers last for one run.
  explicit FixedAnswers(bool ok) : ok_(ok), previous_(platform::SetMessageBoxHandler(this)) {}
  ~FixedAnswers() override { platform::SetMessageBoxHandler(previous_); }
  int ShowMessageBox(platform::WindowHandle, std::string_view, std::string_view, unsigned style) override {
    // Only the type bits are compared, so other style bits such as an icon don't turn a notice
    // into a question.
    if ((style & platform::MB_TYPEMASK) == platform::MB_OK) return platform::IDOK;
    return ok_ ? platform::IDOK : platform::IDCANCEL;
  }

 private:
  bool ok_;
  platform::MessageBoxHandler* previous_;
};

}  // namespace

std::vector<uint8_t> EncodeVerifyMergeInput(const VerifyMergeSeed& seed) {
  SeedWriter writer;
  writer.U8(seed.romFlags).U32(seed.programFlags).U32(seed.extraStatus).U32(seed.physicalAddress).U8(seed.options);
  std::string model = seed.iniModelId;
  // The field is exactly three bytes: "ZT" gains one NUL, and a longer ID is cut.
  model.resize(3, '\0');
  writer.Text(model).U32(static_cast<uint32_t>(seed.rom.size())).U16(seed.bufferBefore).U16(seed.bufferAfter);
  return writer.Bytes(seed.rom).Bytes(seed.image).bytes();
}

void RunVerifyMergeInput(const uint8_t* data, size_t size) {
  // Many inputs run in one process, so nothing may carry over from the previous one.
  ResetRunState();
  FuzzInput input(data, size);
  const uint8_t romFlags = input.U8();
  const uint32_t programFlags = input.U32();
  const uint32_t extraStatus = input.U32();
  const uint32_t physicalAddress = input.U32();
  const uint8_t options = input.U8();
  const std::vector<uint8_t> iniModelId = input.Bytes(3);
  const uint32_t romLength = input.U32();
  const uint16_t before = input.U16();
  const uint16_t after = input.U16();
  std::vector<uint8_t> rom = input.Bytes(romLength);
  const std::vector<uint8_t> image = input.Rest();

  RunOptions.silent = (options & verify_option::kSilent) ? 1 : 0;
  RunOptions.remote = (options & verify_option::kRemote) ? 1 : 0;
  RunOptions.force = (options & verify_option::kForce) ? 1 : 0;
  RunOptions.enableIniModelId = (options & verify_option::kIniModelId) ? 1 : 0;
  std::copy(iniModelId.begin(), iniModelId.end(), RunOptions.iniModelId);
  FixedAnswers answers((options & verify_option::kAnswerOk) != 0);

  // The ROM copy is read and parsed before any image is loaded.
  RomInfo.data = rom.empty() ? nullptr : rom.data();
  RomInfo.size = static_cast<uint32_t>(rom.size());
  RomInfo.flags = romFlags;
  RomInfo.physicalAddress = physicalAddress;
  ParseBiosImage(RomInfo);
  ComputeChecksum(RomInfo);
  // Taken after parsing and the checksum, so the later comparison covers verification and the
  // merge alone.
  const std::vector<uint8_t> romBefore = rom;

  // The image lies inside the page's buffer, with room around it as a program file leaves.
  std::vector<uint8_t> buffer(size_t{before} + image.size() + after, kBufferFill);
  std::copy(image.begin(), image.end(), buffer.begin() + before);
  fakes::FakePageContext page;
  page.imageBuffer = {buffer.empty() ? nullptr : buffer.data(), static_cast<uint32_t>(buffer.size())};
  ImageRecord.data = buffer.empty() ? nullptr : buffer.data() + before;
  ImageRecord.size = static_cast<uint32_t>(image.size());
  ImageRecord.flags = romFlags;
  RunOptions.imageLoaded = 1;
  ParseBiosImage(ImageRecord);
  ComputeChecksum(ImageRecord);
  // Added by OR after both parses, so the bits they set remain.
  RunStatus |= extraStatus;
  ProgramFlags = programFlags;

  const int result = VerifyImage(page);
  FUZZ_CHECK(result >= verify::kAccepted && result <= verify::kSignatureMissing);
  FUZZ_CHECK(result == verify::kAccepted || ExitCode != 0);

  // The merge runs whatever verification returned, so refused images reach it too.
  FUZZ_CHECK(MergeKeptData(page) == 1);
  FUZZ_CHECK(rom == romBefore);
  for (size_t i = 0; i < before; ++i) FUZZ_CHECK(buffer[i] == kBufferFill);
  for (size_t i = before + image.size(); i < buffer.size(); ++i) FUZZ_CHECK(buffer[i] == kBufferFill);
  CheckAreasInside(ImageRecord);

  // The page and the global records point into local vectors, so both are cleared before those are
  // destroyed.
  page.imageBuffer = {};
  ResetRunState();
}

}  // namespace zentrel::fuzzing
