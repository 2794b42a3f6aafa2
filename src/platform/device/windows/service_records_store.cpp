// The records file read and replaced each time, under a lock taken each time: a file
// open on Windows cannot be replaced, so nothing is held between calls.
#include "platform/device/service_records_store.h"

#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/files/file_lock.h"
#include "platform/device/service_database.h"

namespace zentrel::platform {
namespace {

std::mutex readsMutex;
size_t recordReads = 0;

}  // namespace

ServiceStoreLock::ServiceStoreLock(std::string root) : root_(std::move(root)) {
  descriptor_ = TakeFileLock(root_ + kServiceDatabaseLockFile, &error_);
  held_ = descriptor_ >= 0;
}

ServiceStoreLock::~ServiceStoreLock() { ReleaseFileLock(descriptor_); }

ReadResult ServiceStoreLock::Read(std::string* text, size_t maxBytes) {
  {
    std::lock_guard lock(readsMutex);
    ++recordReads;
  }
  return ReadWholeFile(root_ + kServiceDatabaseFile, text, maxBytes);
}

bool ServiceStoreLock::Write(const std::string& text) {
  return WriteFileAtomically(root_ + kServiceDatabaseFile, text, Durability::ProcessCrash);
}

size_t ServiceRecordReadsForTesting() {
  std::lock_guard lock(readsMutex);
  return recordReads;
}

}  // namespace zentrel::platform
