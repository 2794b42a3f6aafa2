#include "ui/pages/zset_export.h"

#include <cstdio>
#include <cstring>

#include "records/run_state.h"
#include "startup/unusable_file.h"
#include "platform/files/created_file.h"
#include "platform/files/path_parts.h"
#include "platform/files/system_root.h"
#include "platform/profile/private_profile.h"

namespace zentrel::ui {
namespace {

constexpr char kHeaderTag[] = {'Z', '!', 'S', 'H'};
constexpr size_t kOptionsStart = sizeof kHeaderTag;

// Where each position of the option string takes its value from, in position order.
enum class Source { Bit, Zero, ShowLogo, ForceReadIni };
struct Position {
  Source source;
  // Read only when the source is Bit; the other rows hold 0 here.
  uint32_t bit;
};
// The index of a row is its place in the file, so rows must not be reordered or removed. Position
// p lands at offset 4 + p: the release date digit, position 17, is byte 21.
constexpr Position kPositions[] = {
    {Source::Bit, flags::kKeepDmi},             // 0
    {Source::Bit, flags::kKeepPassword},        // 1
    {Source::Bit, flags::kKeepScPassword},      // 2
    {Source::Bit, flags::kKeepMasterLogo},      // 3
    {Source::Bit, flags::kKeepSlaveLogo},       // 4
    {Source::Bit, flags::kKeepBootBlock},       // 5
    {Source::Bit, flags::kKeepEscd},            // 6
    {Source::Zero, 0},                          // 7
    {Source::Bit, flags::kKeepInvertEeprom},    // 8
    {Source::Bit, flags::kKeepHdcpKey},         // 9
    {Source::Bit, flags::kKeepKbc},             // 10
    {Source::Bit, flags::kKeepFingerprint},     // 11
    {Source::Zero, 0},                          // 12
    {Source::Bit, flags::kKeepBbvl},            // 13
    {Source::Bit, flags::kKeepEventLog},        // 14
    {Source::Bit, flags::kKeepSlpData},         // 15
    {Source::Zero, 0},                          // 16
    {Source::Bit, flags::kVerifyReleaseDate},   // 17
    {Source::Bit, flags::kVerifyModelId},       // 18
    {Source::Bit, flags::kVerifyChecksum},      // 19
    {Source::Bit, flags::kVerifySize},          // 20
    {Source::Bit, flags::kVerifyPassword},      // 21
    {Source::Bit, flags::kVerifyPower},         // 22
    {Source::ShowLogo, 0},                      // 23
    {Source::Bit, flags::kReboot},              // 24
    {Source::Bit, flags::kShutdown},            // 25
    {Source::Bit, flags::kLoadDefaultCmos},     // 26
    {Source::Bit, flags::kExecuteFromNewBios},  // 27
    {Source::ForceReadIni, 0},                  // 28
    {Source::Bit, flags::kDoNotFlashOldBios},   // 29
};
constexpr size_t kModelIdPosition = 30;
// A row added or lost stops the build here instead of shifting the model id.
static_assert(sizeof kPositions / sizeof kPositions[0] == kModelIdPosition);
// 4 tag bytes, 30 positions and 4 more make 38: the last 4 are the enable digit and three model id
// bytes.
static_assert(kOptionsStart + kModelIdPosition + 4 == zset::kFileSize);

// The values are stored as text characters, not as binary 0 and 1.
uint8_t Digit(bool on) { return on ? '1' : '0'; }

void ReadSetting(const char* key, const std::string& settingsFile, char (&buffer)[zset::kSettingsBufferSize]) {
  // Zeroed first, so that the bytes after a short value are defined.
  std::memset(buffer, 0, sizeof buffer);
  platform::GetPrivateProfileStringA(zset::kSettingsSection, key, zset::kMissingKeyText, buffer, sizeof buffer,
                                     settingsFile);
}

// The exit code is set before the test, so a silent or remote run still reports the failure
// through it.
void ReportFailure(platform::WindowHandle owner, const char* text) {
  ExitCode = zset::kFileExitCode;
  if (RunOptions.silent || RunOptions.remote) return;
  platform::MessageBoxA(owner, text, zset::kErrorCaption,
                        platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST);
}

}  // namespace

ZsetModelId ReadZsetModelId(const std::string& settingsFile) {
  ZsetModelId result;
  char buffer[zset::kSettingsBufferSize];
  ReadSetting("ENABLE_INI_MODEL_ID", settingsFile, buffer);
  // Only the exact text "1" turns the model id on; a value such as "01" leaves the result
  // disabled.
  if (std::strcmp(buffer, "1") != 0) return result;
  result.enabled = true;
  ReadSetting("MODEL_ID", settingsFile, buffer);
  // Copies a fixed number of bytes whatever the length of the value: a longer id is cut, and a
  // shorter one is filled up with zero bytes from the cleared buffer.
  std::memcpy(result.bytes.data(), buffer, result.bytes.size());
  return result;
}

ZsetBytes BuildZsetBytes(uint32_t programFlags, int32_t showLogo, int32_t forceReadIni, const ZsetModelId& modelId) {
  ZsetBytes bytes{};
  std::memcpy(bytes.data(), kHeaderTag, sizeof kHeaderTag);
  uint8_t* options = bytes.data() + kOptionsStart;
  for (size_t p = 0; p < kModelIdPosition; ++p) {
    const Position& position = kPositions[p];
    switch (position.source) {
      case Source::Bit:
        // With just kKeepEscd set in programFlags, position 6 becomes '1' and the other Bit
        // positions '0'.
        options[p] = Digit((programFlags & position.bit) != 0);
        break;
      case Source::Zero:
        options[p] = '0';
        break;
      case Source::ShowLogo:
        options[p] = Digit(showLogo != 0);
        break;
      case Source::ForceReadIni:
        options[p] = Digit(forceReadIni != 0);
        break;
    }
  }
  options[kModelIdPosition] = Digit(modelId.enabled);
  // A disabled model id is written as '0' characters, so the file keeps its size and holds no
  // leftover id.
  for (size_t i = 0; i < modelId.bytes.size(); ++i)
    options[kModelIdPosition + 1 + i] = modelId.enabled ? static_cast<uint8_t>(modelId.bytes[i]) : '0';
  return bytes;
}

ZsetWriteResult WriteZsetFile(const std::string& path, const ZsetBytes& bytes) {
  platform::CreatedFile file;
  uint32_t error = 0;
  if (!file.Create(path, &error)) return ZsetWriteResult::OpenFailed;
  size_t written = 0;
  // Success needs both the return value and the full byte count.
  const bool whole = file.WriteAll(bytes.data(), bytes.size(), &written, &error) && written == bytes.size();
  // Close is tried only after a complete write, and its own failure counts as a failed write, so
  // both cases end in Discard.
  const bool kept = whole && file.Close(&error);
  if (whole && kept) return ZsetWriteResult::Written;
  // The new file never took the name: an older export stays whole, and no partial
  // file is left behind.
  file.Discard();
  return ZsetWriteResult::WriteFailed;
}

void MakeZsetFile(platform::WindowHandle owner) {
  const std::string path = RunOptions.programDir + zset::kRelativePath;
  // The export goes into the program's own Combine folder, never through a link there.
  const std::string folder = platform::FolderOf(path);
  if (platform::IsSymbolicLink(folder)) {
    // Said at once beside the box: the export is reached while the ROM is written, and
    // the run goes on to the update's own result.
    std::string name = folder;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    std::fprintf(stderr, "%s: %s is a symbolic link, which is not followed: %s was not written.\n",
                 RunOptions.exeName, name.c_str(), path.c_str());
    ReportFailure(owner, zset::kOpenFailure);
    ExitCode = kExitUnusableFile;
    return;
  }
  // The flags are read before the settings, as the header shows the moment of the click.
  const uint32_t programFlags = ProgramFlags;
  const int32_t showLogo = RunOptions.showLogo;
  const int32_t forceReadIni = RunOptions.forceReadIni;
  const ZsetModelId modelId = ReadZsetModelId(RunOptions.programDir + "setting.ini");
  const ZsetBytes bytes = BuildZsetBytes(programFlags, showLogo, forceReadIni, modelId);
  switch (WriteZsetFile(path, bytes)) {
    case ZsetWriteResult::OpenFailed:
      ReportFailure(owner, zset::kOpenFailure);
      return;
    case ZsetWriteResult::WriteFailed:
      ReportFailure(owner, zset::kWriteFailure);
      return;
    case ZsetWriteResult::Written:
      platform::AfxMessageBox(zset::kSuccess, platform::MB_OK);
      return;
  }
}

}  // namespace zentrel::ui
