// This process's side of the service control manager: the open manager and service
// handles, the drivers this process loaded, and the starts it left pending. Records on
// disk say what the system believes; Settle brings a record and this process's view of
// it into line. Every function here expects ServiceProcessMutex() to be held.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/device/service_database.h"
#include "platform/device/service_manager.h"

namespace zentrel::platform {

enum class ServiceHandleKind { Manager, Service };

struct ServiceHandleEntry {
  ServiceHandleKind kind;
  uint32_t access;
  std::string root;  // the system root at open time: the handle keeps using it
  std::string name;  // the service's registered name (service handles)
};

std::mutex& ServiceProcessMutex();

// Handles are keys of a table, never pointers to follow: a stale or forged handle is
// simply not found.
SC_HANDLE AddServiceHandle(ServiceHandleEntry entry);
ServiceHandleEntry* FindServiceHandle(SC_HANDLE handle, ServiceHandleKind kind);
bool RemoveServiceHandle(SC_HANDLE handle, ServiceHandleEntry* removed);
uint32_t ServiceHandleCount();
bool HasServiceHandles(const std::string& root, const std::string& name);

// The key of a service in this process's tables: its system root and folded name.
std::string ServiceKey(const std::string& root, const std::string& name);

// A record marked for deletion goes once it is stopped and this process holds no
// handle to it.
bool ReadyToErase(const ServiceRecord& record, const std::string& root);

void MarkStopped(ServiceRecord& record);
// Loads the record's driver into this process; the record says RUNNING or STOPPED after.
bool LoadDriverHere(ServiceRecord& record, const std::string& key);
// Unloads the driver of that key if this process loaded it.
void UnloadDriverHere(const std::string& key);
// Marks the record START_PENDING by this process; the driver loads once delayMs
// have passed on the tick clock.
void BeginPendingStart(ServiceRecord& record, const std::string& key, uint32_t delayMs);

// Finishes a pending start whose time has come, drops a start whose process is gone,
// lets go of a driver that someone else stopped, and takes over a running driver whose
// process is gone (a kernel driver outlives the process that loaded it). True when the
// record changed.
bool Settle(ServiceRecord& record, const std::string& key);

// Unloads every driver loaded here and forgets pending starts and handles.
void ForgetServiceProcessState();

}  // namespace zentrel::platform
