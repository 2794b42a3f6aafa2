// "Make ZSET.TXT": the engineers' choices as the 38-byte header an embedded image
// block carries ("Z!SH" and the option string), written to Combine/Zset.txt in the
// program directory so that zentrel-combine can build images that bring them along.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32api/message_box.h"

namespace zentrel::ui {

namespace zset {
constexpr size_t kFileSize = 38;
constexpr const char* kRelativePath = "Combine/Zset.txt";
constexpr const char* kSettingsSection = "CONFIGURATION";
constexpr const char* kMissingKeyText = "Get didn't work";
constexpr uint32_t kSettingsBufferSize = 80;
constexpr const char* kOpenFailure = "Could not open zset.txt file.";
constexpr const char* kWriteFailure = "Could not write zset.txt file.";
constexpr const char* kSuccess = "Make zset.txt successfully!";
constexpr const char* kErrorCaption = "Zentrel Error";
constexpr int32_t kFileExitCode = 9;
}  // namespace zset

using ZsetBytes = std::array<uint8_t, zset::kFileSize>;

// Positions 30 to 33 of the option string as the settings file gives them.
struct ZsetModelId {
  bool enabled = false;                      // ENABLE_INI_MODEL_ID is exactly "1"
  std::array<char, 3> bytes{'0', '0', '0'};  // the first three bytes of MODEL_ID's buffer
};

// Reads ENABLE_INI_MODEL_ID and, when it is "1", MODEL_ID from section CONFIGURATION
// of settingsFile. A missing key reads as "Get didn't work"; the bytes after a short
// value are its terminator and zeros.
ZsetModelId ReadZsetModelId(const std::string& settingsFile);

// The 38 bytes: "Z!SH", then '1' or '0' per position from the ProgramFlags bits and
// the two options, '0' at 7, 12 and 16, and the model ID at 30 to 33.
ZsetBytes BuildZsetBytes(uint32_t programFlags, int32_t showLogo, int32_t forceReadIni, const ZsetModelId& modelId);

enum class ZsetWriteResult { Written, OpenFailed, WriteFailed };

// Creates (or empties) the file and writes the bytes. A file that did not take all of
// them is removed, so that no cut-short header is left for zentrel-combine to find.
ZsetWriteResult WriteZsetFile(const std::string& path, const ZsetBytes& bytes);

// The button: exports the current ProgramFlags and options to programDir +
// "Combine/Zset.txt" and tells the user. A failure sets ExitCode 9 and shows its box
// (owned by owner) unless silent or remote is on.
void MakeZsetFile(platform::WindowHandle owner);

}  // namespace zentrel::ui
