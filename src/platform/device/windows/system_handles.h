// The system's handles behind keys of the system driver's own (system_driver.h), and
// the step that makes the system's last error the layer's. Windows only; included after
// the platform's headers and windows.h.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/device/device_table.h"

namespace zentrel::platform::system_driver {

// Keys far above the emulated tables' own numbers.
constexpr uintptr_t kFirstSystemKey = uintptr_t{1} << 62;

// One table per kind of handle; Entry is the system's handle with what the unit keeps
// beside it.
template <typename Entry>
class HandleTable {
 public:
  // Keys of two tables never meet: each starts at its own offset.
  explicit HandleTable(uintptr_t offset) : next_(kFirstSystemKey + offset) {}

  uintptr_t Add(const Entry& entry) {
    std::lock_guard lock(mutex_);
    const uintptr_t key = next_;
    next_ += 8;
    entries_[key] = entry;
    return key;
  }
  bool Find(uintptr_t key, Entry* entry) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) return false;
    *entry = found->second;
    return true;
  }
  bool Remove(uintptr_t key, Entry* entry) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) return false;
    *entry = found->second;
    entries_.erase(found);
    return true;
  }
  size_t Count() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  std::mutex mutex_;
  std::map<uintptr_t, Entry> entries_;
  uintptr_t next_;
};

// The system's last error becomes the layer's, which the callers read.
template <typename Result>
Result Failed(Result result) {
  platform::SetLastError(::GetLastError());
  return result;
}

template <typename Result>
Result FailedWith(uint32_t error, Result result) {
  platform::SetLastError(error);
  return result;
}

}  // namespace zentrel::platform::system_driver
