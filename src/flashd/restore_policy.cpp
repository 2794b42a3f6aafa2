#include "flashd/restore_policy.h"

#include <cstring>

#include "firmware/driver_records.h"
#include "flash/update_backup.h"
#include "flashd/lent_buffers.h"
#include "platform/device/device_table.h"
#include "platform/files/atomic_file.h"
#include "platform/files/leftover_files.h"
#include "platform/files/system_root.h"

namespace zentrel::flashd {
namespace {

constexpr size_t kDigestLength = 64;
constexpr size_t kMostDigestFileBytes = 4096;
constexpr char kDigestSuffix[] = ".sha256";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The backup of backups/ whose digest file names digest (its line begins with it);
// empty when there is none.
std::string BackupWithDigest(const std::string& digest) {
  const std::string folder = platform::SystemRoot() + "backups";
  for (const std::string& name : platform::RegularFileNames(folder)) {
    if (!EndsWith(name, kDigestSuffix)) continue;
    std::string line;
    if (platform::ReadWholeFile(folder + "/" + name, &line, kMostDigestFileBytes) != platform::ReadResult::Ok) continue;
    if (line.size() > kDigestLength && line.compare(0, kDigestLength, digest) == 0 && line[kDigestLength] == ' ') {
      return folder + "/" + name.substr(0, name.size() - std::strlen(kDigestSuffix));
    }
  }
  return {};
}

}  // namespace

uint32_t CheckRestore(const flash_codec::Request& request, std::string* backup, std::string* sha256,
                      std::string* reason) {
  if (request.inSize != sizeof(DriverRequest)) {
    *reason = "not a request record";
    return platform::ERROR_INVALID_PARAMETER;
  }
  const DriverRequest record = DecodeRecord<DriverRequest>(request.input);
  const uint8_t* bytes = BytesSent(request, record.ImageBuffer, record.Length);
  if (bytes == nullptr || record.Length == 0) {
    *reason = "the request brings no bytes to write back";
    return platform::ERROR_INVALID_DATA;
  }
  *sha256 = Sha256Hex(bytes, record.Length);
  *backup = BackupWithDigest(*sha256);
  if (backup->empty()) {
    *reason = "the bytes to write back are none of the service's backups";
    return platform::ERROR_INVALID_DATA;
  }
  return 0;
}

}  // namespace zentrel::flashd
