#include "platform/device/device_table.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/text/ascii_case.h"
#include "platform/device/flash_service_client.h"
#include "platform/device/owned_devices.h"
#include "platform/device/system_driver.h"

namespace zentrel::platform {

namespace {

thread_local uint32_t lastError = 0;

struct Device {
  std::string name;
  ZentrelIoControlFn fn = nullptr;
  void* context = nullptr;
  LoadedDriver* owner = nullptr;
  int callsInside = 0;
  bool deleted = false;
};

// The device a call of this thread is inside: a driver that deletes its own device
// from within a request must not wait for itself.
thread_local const Device* deviceInCall = nullptr;

class Table {
 public:
  bool Create(const std::string& name, ZentrelIoControlFn fn, void* context, LoadedDriver* owner) {
    if (name.empty() || fn == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    std::lock_guard lock(mutex_);
    auto [it, inserted] = devices_.try_emplace(FoldedName(name));
    if (!inserted) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return false;
    }
    auto device = std::make_shared<Device>();
    device->name = name;
    device->fn = fn;
    device->context = context;
    device->owner = owner;
    it->second = std::move(device);
    return true;
  }

  // Removes the device (only the owner's, when an owner is given) and waits until no
  // call is inside it.
  void Delete(const std::string& name, LoadedDriver* owner, bool anyOwner) {
    std::unique_lock lock(mutex_);
    auto it = devices_.find(FoldedName(name));
    if (it == devices_.end() || (!anyOwner && it->second->owner != owner)) return;
    std::shared_ptr<Device> device = it->second;
    devices_.erase(it);
    device->deleted = true;
    const int own = deviceInCall == device.get() ? 1 : 0;
    idle_.wait(lock, [&] { return device->callsInside <= own; });
  }

  std::vector<std::string> NamesOwnedBy(LoadedDriver* owner) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [key, device] : devices_) {
      if (device->owner == owner) names.push_back(device->name);
    }
    return names;
  }

  bool Exists(const std::string& name) {
    std::lock_guard lock(mutex_);
    return devices_.count(FoldedName(name)) != 0;
  }

  Handle Open(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(FoldedName(name));
    if (it == devices_.end()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    // Handles are never reused: a stale handle stays invalid.
    const Handle handle = nextHandle_;
    nextHandle_ += 4;
    handles_[handle] = it->second;
    return handle;
  }

  bool Close(Handle handle) {
    std::lock_guard lock(mutex_);
    if (handles_.erase(handle) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    return true;
  }

  // The device behind a handle, entered (its call count raised); null with the last
  // error set when the handle is unknown or its device is gone.
  std::shared_ptr<Device> Enter(Handle handle) {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (it->second->deleted) {
      SetLastError(ERROR_DEV_NOT_EXIST);
      return nullptr;
    }
    ++it->second->callsInside;
    return it->second;
  }

  void Leave(const std::shared_ptr<Device>& device) {
    std::lock_guard lock(mutex_);
    --device->callsInside;
    idle_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::map<std::string, std::shared_ptr<Device>> devices_;  // by folded name
  std::map<Handle, std::shared_ptr<Device>> handles_;
  Handle nextHandle_ = 0x100;
};

Table& Devices() {
  static Table table;
  return table;
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Bytes = std::unique_ptr<uint8_t[], FreeDeleter>;

// One byte at least, so that an empty buffer still has an address.
Bytes AllocateZeroed(uint32_t size) { return Bytes(static_cast<uint8_t*>(std::calloc(size ? size : 1, 1))); }

}  // namespace

uint32_t GetLastError() { return lastError; }
void SetLastError(uint32_t error) { lastError = error; }

Handle OpenDevice(const std::string& path) {
  if (const std::string socket = flash_service::SocketFor(path); !socket.empty()) return flash_service::Open(socket);
  // A device this process made itself (a test's driver in this process) is its own;
  // any other is the system's where the system has the driver.
  if (system_driver::InUse() && !Devices().Exists(path)) return system_driver::OpenDevice(path);
  return Devices().Open(path);
}

bool CloseHandle(Handle handle) {
  if (flash_service::Owns(handle)) return flash_service::Close(handle);
  return system_driver::Owns(handle) ? system_driver::CloseHandle(handle) : Devices().Close(handle);
}

bool DeviceIoControl(Handle handle, uint32_t code, const void* in, uint32_t inSize, void* out,
                     uint32_t outSize, uint32_t* bytesReturned) {
  if (flash_service::Owns(handle)) {
    return flash_service::DeviceIoControl(handle, code, in, inSize, out, outSize, bytesReturned);
  }
  if (system_driver::Owns(handle)) {
    return system_driver::DeviceIoControl(handle, code, in, inSize, out, outSize, bytesReturned);
  }
  if (bytesReturned) *bytesReturned = 0;
  if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::shared_ptr<Device> device = Devices().Enter(handle);
  if (!device) return false;

  // The driver works on copies: it never sees the caller's buffers, and a failed call
  // leaves the caller's output as it was.
  Bytes input = AllocateZeroed(inSize);
  Bytes output = AllocateZeroed(outSize);
  if (!input || !output) {
    Devices().Leave(device);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  if (inSize != 0) std::memcpy(input.get(), in, inSize);

  uint32_t returned = 0;
  uint32_t error = 0;
  const Device* outerCall = deviceInCall;
  deviceInCall = device.get();
  const int ok = device->fn(device->context, code, input.get(), inSize, output.get(), outSize, &returned, &error);
  deviceInCall = outerCall;
  Devices().Leave(device);

  if (!ok) {
    SetLastError(error != 0 ? error : ERROR_GEN_FAILURE);
    return false;
  }
  returned = std::min(returned, outSize);
  if (returned != 0) std::memcpy(out, output.get(), returned);
  if (bytesReturned) *bytesReturned = returned;
  return true;
}

bool CreateDevice(const std::string& path, ZentrelIoControlFn fn, void* deviceContext) {
  return Devices().Create(path, fn, deviceContext, nullptr);
}

void DeleteDevice(const std::string& path) { Devices().Delete(path, nullptr, true); }

bool CreateOwnedDevice(const std::string& path, ZentrelIoControlFn fn, void* deviceContext, LoadedDriver* owner) {
  return Devices().Create(path, fn, deviceContext, owner);
}

void DeleteOwnedDevice(const std::string& path, LoadedDriver* owner) { Devices().Delete(path, owner, false); }

std::vector<std::string> DevicesOwnedBy(LoadedDriver* owner) { return Devices().NamesOwnedBy(owner); }

bool DeviceExists(const std::string& path) { return Devices().Exists(path); }

}  // namespace zentrel::platform
