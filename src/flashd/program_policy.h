// The service's policy for a programming request, which no client's environment can
// switch off: the update program the request brings must be one the service's own
// trusted keys take, the ROM must still hold what this client was served of it, and
// the bytes to be written must be exactly that program's image merged with the kept
// areas of that ROM, by the updater's own merge. The ROM is read under the service's
// lock for this (the reference of the check and of the backup).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/served_rom.h"
#include "platform/device/driver_address.h"
#include "platform/device/flash_codec.h"

namespace zentrel::flashd {

class ProgramPolicy {
 public:
  // Holds the request (an IOCTL_FLASH_PROGRAM_ROM record and the buffers it brought)
  // and its program (null when the client sent none) to the policy. The caller holds
  // the driver for as long as the object lives. On success the run records describe
  // the update (RomInfo: the ROM as read now; ImageRecord: the merged image) and the
  // flash device of the request channel is open for the backup.
  ProgramPolicy(const flash_codec::Request& request, const flash_codec::ProgramPart* program, const ServedRom& served);
  ~ProgramPolicy();
  ProgramPolicy(const ProgramPolicy&) = delete;
  ProgramPolicy& operator=(const ProgramPolicy&) = delete;

  // 0 when the request may go to the driver; else the device call's error number.
  uint32_t Error() const { return error_; }
  // Why it was refused, for the service's log.
  const std::string& Reason() const { return reason_; }
  // Whether the ROM was read (the run records hold it), refused or not.
  bool RomRead() const { return romRead_; }
  // Lets go of the ROM copy and the device before the client's buffers are lent.
  void Release();

 private:
  bool Refuse(uint32_t error, std::string reason);
  bool Check(const flash_codec::Request& request, const flash_codec::ProgramPart* program, const ServedRom& served);
  bool ReadRom();
  bool IsTheMerge(const flash_codec::Request& request, const flash_codec::ProgramPart& program);

  uint32_t error_ = 0;
  std::string reason_;
  bool romRead_ = false;
  bool deviceOpen_ = false;
  platform::DriverBuffer rom_;
  std::vector<uint8_t> image_;  // the program's block, its image merged in place
};

}  // namespace zentrel::flashd
