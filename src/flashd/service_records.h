// The records the service keeps of each update it serves, in its own state folder
// (the system root of the service: /var/lib/zentrel when installed), with the
// updater's own code: the ROM's backup with its digest and metadata, the intent line
// before the driver is asked to write, and the outcome line with the same run id after
// it. Every administrator, and every user served through the service, reads this one
// history.
#pragma once

#include <cstdint>
#include <string>

#include "flash/update_history.h"
#include "platform/device/flash_service_listener.h"

namespace zentrel::flashd {

// What a run killed on its way left in the service's state folder, put right as the
// updater's next run puts it right (temporaries removed, a backup without its digest
// vouched for or named unverified, an intent without an outcome recorded as
// interrupted with what the ROM holds now). The run records must hold the ROM as read
// now. Done only while no updater of that folder runs in its own process (its
// instance lock is free), so that an update under way is never taken for one killed.
void PutRightEarlierRuns();

// A restore request the service served or refused: one record of a run "restore", with
// the backup written back (empty when refused) and the driver's answer (none when the
// request did not reach it).
void RecordRestore(const platform::PeerCredentials& client, const std::string& backup, const std::string& sha256,
                   bool called, const uint8_t* reply, uint32_t replySize);

class ServiceRecords {
 public:
  // Made once the policy held (or refused after the ROM was read): the run records
  // describe the update; the record names the client and the updater it ran.
  explicit ServiceRecords(const platform::PeerCredentials& client);

  // The backup and the intent line, before anything is written. False with the reason
  // when either could not be kept: the request is then refused.
  bool KeepBeforeWrite(std::string* reason);
  // A request the policy refused: outcome "refused".
  void NoteRefused();
  // The driver's answer: the device call's result and the reply record it left.
  void NoteWritten(bool called, const uint8_t* reply, uint32_t replySize);

 private:
  UpdateHistory history_;
};

}  // namespace zentrel::flashd
