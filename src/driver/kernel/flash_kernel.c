// flash.sys as a kernel-mode driver: \Device\flash with the link \DosDevices\flash,
// served through IRP_MJ_DEVICE_CONTROL with frames of the flash codec
// (frame_service.cpp), whose requests the request core answers (request_core.h). It
// has no firmware access of its own: it emulates the machine in the folder its
// service parameters name, through the kernel's file calls (machine_files_nt.c), and
// without one it refuses to start rather than pretend to update a real notebook.
//
// It imports only from ntoskrnl.exe and hal.dll, which scripts/check-driver-imports
// holds against what the driver host exports.
#include <ntddk.h>

#include "driver/kernel/flash_requests.h"
#include "driver/kernel/frame_service.h"
#include "driver/kernel/machine_files_nt.h"

#define ZENTREL_POOL_TAG 0x6C66657Au /* "zefl" */
// A folder path of at most this many characters.
#define ZENTREL_MAX_FOLDER 32767u

static UNICODE_STRING deviceName;
static UNICODE_STRING linkName;
// The machine folder from the service's parameters, in pool memory.
static UNICODE_STRING machineFolder;
// The machine's files, reached through the folder held since the driver started.
static ZentrelMachineFiles machineFiles;
// Frames are answered one at a time: the emulated part is the request's from its first
// step to its last. A mutex, not a fast mutex: the file calls need PASSIVE_LEVEL.
static KMUTEX requestLock;
// Control requests dispatched since the driver started.
static LONG dispatched;

void ZentrelFlashTrace(uint32_t code) {
  DbgPrint("flash: request 0x%lx (%ld dispatched)\n", (unsigned long)code, dispatched);
}

static NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

static NTSTATUS OpenParameters(PUNICODE_STRING registryPath, HANDLE* key) {
  static const WCHAR suffix[] = L"\\" ZENTREL_FLASH_PARAMETERS;
  const USHORT suffixBytes = sizeof(suffix) - sizeof(WCHAR);
  if (registryPath->Length > 0xFFFF - suffixBytes) return STATUS_INVALID_PARAMETER;
  UNICODE_STRING keyPath;
  keyPath.Length = 0;
  keyPath.MaximumLength = (USHORT)(registryPath->Length + suffixBytes);
  keyPath.Buffer = ExAllocatePoolWithTag(PagedPool, keyPath.MaximumLength, ZENTREL_POOL_TAG);
  if (!keyPath.Buffer) return STATUS_INSUFFICIENT_RESOURCES;
  RtlCopyUnicodeString(&keyPath, registryPath);
  NTSTATUS status = RtlAppendUnicodeToString(&keyPath, suffix);
  if (NT_SUCCESS(status)) {
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &keyPath, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    status = ZwOpenKey(key, KEY_QUERY_VALUE, &attributes);
  }
  ExFreePoolWithTag(keyPath.Buffer, ZENTREL_POOL_TAG);
  return status;
}

// Reads Parameters\MachineFolder below the service's own key into machineFolder.
static NTSTATUS ReadMachineFolder(PUNICODE_STRING registryPath) {
  HANDLE key = NULL;
  NTSTATUS status = OpenParameters(registryPath, &key);
  if (!NT_SUCCESS(status)) return status;
  UNICODE_STRING valueName;
  RtlInitUnicodeString(&valueName, ZENTREL_FLASH_MACHINE_VALUE);
  const ULONG capacity = sizeof(KEY_VALUE_PARTIAL_INFORMATION) + (ZENTREL_MAX_FOLDER + 1) * sizeof(WCHAR);
  PKEY_VALUE_PARTIAL_INFORMATION value = ExAllocatePoolWithTag(PagedPool, capacity, ZENTREL_POOL_TAG);
  if (!value) {
    ZwClose(key);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  ULONG got = 0;
  status = ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, value, capacity, &got);
  ZwClose(key);
  ULONG length = 0;
  if (NT_SUCCESS(status)) {
    if (value->Type != REG_SZ || value->DataLength > capacity - sizeof(KEY_VALUE_PARTIAL_INFORMATION)) {
      status = STATUS_OBJECT_TYPE_MISMATCH;
    } else {
      // The stored string may or may not end in its terminator.
      const WCHAR* text = (const WCHAR*)value->Data;
      length = value->DataLength / sizeof(WCHAR);
      while (length > 0 && text[length - 1] == 0) --length;
      if (length == 0 || length > ZENTREL_MAX_FOLDER) status = STATUS_OBJECT_NAME_NOT_FOUND;
    }
  }
  if (NT_SUCCESS(status)) {
    machineFolder.Buffer = ExAllocatePoolWithTag(NonPagedPool, length * sizeof(WCHAR), ZENTREL_POOL_TAG);
    if (!machineFolder.Buffer) {
      status = STATUS_INSUFFICIENT_RESOURCES;
    } else {
      RtlCopyMemory(machineFolder.Buffer, value->Data, length * sizeof(WCHAR));
      machineFolder.Length = machineFolder.MaximumLength = (USHORT)(length * sizeof(WCHAR));
    }
  }
  ExFreePoolWithTag(value, ZENTREL_POOL_TAG);
  return status;
}

static NTSTATUS OpenClose(PDEVICE_OBJECT device, PIRP irp) {
  (void)device;
  return Complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS Control(PDEVICE_OBJECT device, PIRP irp) {
  (void)device;
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->Parameters.DeviceIoControl.IoControlCode != ZENTREL_IOCTL_FLASH_FRAME) {
    return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
  InterlockedIncrement(&dispatched);
  // METHOD_BUFFERED: one system buffer holds the input and then takes the output, so
  // the frame is copied out whole before the reply is written over it.
  const ULONG inLength = stack->Parameters.DeviceIoControl.InputBufferLength;
  const ULONG outLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
  UCHAR* system = irp->AssociatedIrp.SystemBuffer;
  if (!system || inLength == 0) return Complete(irp, STATUS_INVALID_PARAMETER, 0);
  UCHAR* copy = ExAllocatePoolWithTag(PagedPool, inLength, ZENTREL_POOL_TAG);
  if (!copy) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
  RtlCopyMemory(copy, system, inLength);
  KeWaitForSingleObject(&requestLock, Executive, KernelMode, FALSE, NULL);
  const ULONG replied = ZentrelServeFlashFrame(copy, inLength, system, outLength);
  KeReleaseMutex(&requestLock, FALSE);
  ExFreePoolWithTag(copy, ZENTREL_POOL_TAG);
  if (replied == 0) return Complete(irp, STATUS_INVALID_PARAMETER, 0);
  return Complete(irp, STATUS_SUCCESS, replied);
}

static void ForgetMachine(void) {
  ZentrelCloseMachineFolder(&machineFiles);
  if (machineFolder.Buffer) ExFreePoolWithTag(machineFolder.Buffer, ZENTREL_POOL_TAG);
  machineFolder.Buffer = NULL;
}

static void Unload(PDRIVER_OBJECT driver) {
  IoDeleteSymbolicLink(&linkName);
  IoDeleteDevice(driver->DeviceObject);
  ForgetMachine();
}

// The machine of the folder held open, or the reason it cannot be emulated on the
// debugger's channel.
static BOOLEAN StartMachine(void) {
  if (!NT_SUCCESS(ZentrelOpenMachineFolder(&machineFolder, &machineFiles))) {
    DbgPrint("flash: the machine folder of the service's parameters is not there; not starting\n");
    return FALSE;
  }
  char reason[512];
  uint32_t startMs = 0;
  if (!ZentrelStartMachine(&machineFiles, reason, sizeof reason, &startMs)) {
    DbgPrint("flash: no machine to emulate: %s; not starting\n", reason);
    return FALSE;
  }
  // FAULTS SERVICE_START_MS: a driver that takes its time to start.
  if (startMs != 0) {
    LARGE_INTEGER interval;
    interval.QuadPart = -(LONGLONG)startMs * 10000;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
  }
  return TRUE;
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  if (!NT_SUCCESS(ReadMachineFolder(registryPath))) {
    DbgPrint("flash: no machine folder in the service's parameters; not starting\n");
    return STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  if (!StartMachine()) {
    ForgetMachine();
    return STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  KeInitializeMutex(&requestLock, 0);
  RtlInitUnicodeString(&deviceName, L"\\Device\\flash");
  RtlInitUnicodeString(&linkName, L"\\DosDevices\\flash");
  PDEVICE_OBJECT device = NULL;
  NTSTATUS status = IoCreateDevice(driver, 0, &deviceName, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
  if (NT_SUCCESS(status)) {
    status = IoCreateSymbolicLink(&linkName, &deviceName);
    if (!NT_SUCCESS(status)) IoDeleteDevice(device);
  }
  if (!NT_SUCCESS(status)) {
    ForgetMachine();
    return status;
  }
  driver->MajorFunction[IRP_MJ_CREATE] = OpenClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = OpenClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = Control;
  driver->DriverUnload = Unload;
  return STATUS_SUCCESS;
}
