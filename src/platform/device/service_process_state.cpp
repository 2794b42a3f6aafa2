#include "platform/device/service_process_state.h"

#include <cstdio>
#include <map>

#include "platform/device/device_table.h"
#include "platform/device/driver_module_loader.h"
#include "platform/host/process_identity.h"
#include "platform/host/sync_event.h"

namespace zentrel::platform {
namespace {

// Measured on the tick clock, so that a test clock moves delayed starts along with
// the waits of whoever polls them.
struct PendingStart {
  uint32_t startTick;
  uint32_t delayMs;
};

struct ProcessState {
  std::mutex mutex;
  std::map<uintptr_t, ServiceHandleEntry> handles;
  uintptr_t nextHandle = 0x5C000;
  // Keyed by ServiceKey().
  std::map<std::string, LoadedDriver*> loaded;
  std::map<std::string, PendingStart> pendingStarts;
};

ProcessState& State() {
  static ProcessState state;
  return state;
}


}  // namespace

std::mutex& ServiceProcessMutex() { return State().mutex; }

SC_HANDLE AddServiceHandle(ServiceHandleEntry entry) {
  ProcessState& s = State();
  const uintptr_t value = s.nextHandle;
  s.nextHandle += 8;
  s.handles.emplace(value, std::move(entry));
  return reinterpret_cast<SC_HANDLE>(value);
}

ServiceHandleEntry* FindServiceHandle(SC_HANDLE handle, ServiceHandleKind kind) {
  auto it = State().handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == State().handles.end() || it->second.kind != kind) return nullptr;
  return &it->second;
}

bool RemoveServiceHandle(SC_HANDLE handle, ServiceHandleEntry* removed) {
  auto it = State().handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == State().handles.end()) return false;
  *removed = std::move(it->second);
  State().handles.erase(it);
  return true;
}

uint32_t ServiceHandleCount() { return static_cast<uint32_t>(State().handles.size()); }

bool HasServiceHandles(const std::string& root, const std::string& name) {
  for (const auto& [value, entry] : State().handles)
    if (entry.kind == ServiceHandleKind::Service && entry.root == root && SameServiceName(entry.name, name))
      return true;
  return false;
}

std::string ServiceKey(const std::string& root, const std::string& name) {
  std::string key = root + '\n';
  for (char c : name) key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return key;
}

bool ReadyToErase(const ServiceRecord& record, const std::string& root) {
  return record.markedForDelete && record.state == SERVICE_STOPPED && !HasServiceHandles(root, record.name);
}

void MarkStopped(ServiceRecord& record) {
  record.state = SERVICE_STOPPED;
  record.processId = 0;
}

bool LoadDriverHere(ServiceRecord& record, const std::string& key) {
  std::string error;
  LoadedDriver* driver = LoadDriverModule(record.binaryPath, &error);
  if (!driver) {
    // What the system's event log would hold: the only trace of why a start failed.
    std::fprintf(stderr, "service %s: cannot load %s: %s\n", record.name.c_str(), record.binaryPath.c_str(),
                 error.c_str());
    MarkStopped(record);
    return false;
  }
  State().loaded[key] = driver;
  record.state = SERVICE_RUNNING;
  record.processId = CurrentProcessId();
  return true;
}

void UnloadDriverHere(const std::string& key) {
  ProcessState& s = State();
  auto it = s.loaded.find(key);
  if (it == s.loaded.end()) return;
  UnloadDriverModule(it->second);
  s.loaded.erase(it);
}

void BeginPendingStart(ServiceRecord& record, const std::string& key, uint32_t delayMs) {
  State().pendingStarts[key] = PendingStart{GetTickCount(), delayMs};
  record.state = SERVICE_START_PENDING;
  record.processId = CurrentProcessId();
}

bool Settle(ServiceRecord& record, const std::string& key) {
  ProcessState& s = State();
  const int64_t self = CurrentProcessId();
  const bool pendingHere = record.state == SERVICE_START_PENDING && record.processId == self;
  if (!pendingHere) s.pendingStarts.erase(key);
  if (!(record.state == SERVICE_RUNNING && record.processId == self)) UnloadDriverHere(key);

  switch (record.state) {
    case SERVICE_STOPPED:
      return false;
    case SERVICE_RUNNING:
      // A kernel driver stays loaded when the process that started it ends: its device
      // goes on being served, here by the process that finds it so. A driver that
      // cannot be loaded any more is stopped.
      if (record.processId == self || ProcessAlive(record.processId)) return false;
      LoadDriverHere(record, key);
      return true;
    case SERVICE_START_PENDING: {
      auto pending = s.pendingStarts.find(key);
      if (pendingHere && pending != s.pendingStarts.end()) {
        if (GetTickCount() - pending->second.startTick < pending->second.delayMs) return false;
        s.pendingStarts.erase(pending);
        LoadDriverHere(record, key);
        return true;
      }
      // Only the process that asked for a start can finish it: once it is gone (or
      // never was this process's), the start can never complete.
      if (!pendingHere && ProcessAlive(record.processId)) return false;
      MarkStopped(record);
      return true;
    }
    default:
      // A stop finishes before its call returns, so no other state is ever left behind.
      MarkStopped(record);
      return true;
  }
}

void ForgetServiceProcessState() {
  ProcessState& s = State();
  for (auto& [key, driver] : s.loaded) UnloadDriverModule(driver);
  s.loaded.clear();
  s.pendingStarts.clear();
  s.handles.clear();
}

}  // namespace zentrel::platform
