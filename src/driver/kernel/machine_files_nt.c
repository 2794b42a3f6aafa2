// The request core's machine files through ZwCreateFile, ZwReadFile, ZwWriteFile,
// ZwFlushBuffersFile and ZwSetInformationFile, all relative to the held folder.
#include "driver/kernel/machine_files_nt.h"

#define ZENTREL_FILES_TAG 0x6966657Au /* "zefi" */
// The longest plain file name of a machine; a longer one is refused.
#define ZENTREL_MAX_NAME 255
// The temporary file a replacement is written to before it is renamed over the old one.
static const char kTemporarySuffix[] = ".zentrel-new";

// Declared by the file system kit's header only, which does not build beside ntddk.h.
NTSYSAPI NTSTATUS NTAPI ZwFlushBuffersFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock);

// FILE_RENAME_INFORMATION of the file system kit, with room for a plain name.
typedef struct ZentrelRenameInformation {
  BOOLEAN ReplaceIfExists;
  HANDLE RootDirectory;
  ULONG FileNameLength;
  WCHAR FileName[ZENTREL_MAX_NAME + sizeof kTemporarySuffix];
} ZentrelRenameInformation;

typedef struct ZentrelNtFolder {
  HANDLE folder;
  // The folder as named, with its trailing separator, in ASCII ('?' for the rest).
  char text[512];
} ZentrelNtFolder;

// A plain name of the machine's (ASCII, as machine.ini spells it) as a counted string,
// with an optional suffix; FALSE for a name too long or not ASCII.
static BOOLEAN NameOf(const char* name, const char* suffix, WCHAR* buffer, USHORT capacity, UNICODE_STRING* path) {
  USHORT length = 0;
  for (const char* part = name; part; part = part == name ? suffix : NULL) {
    for (const char* c = part; *c; ++c) {
      if ((unsigned char)*c >= 0x80 || length == capacity) return FALSE;
      buffer[length++] = (WCHAR)*c;
    }
  }
  if (length == 0) return FALSE;
  path->Buffer = buffer;
  path->Length = path->MaximumLength = (USHORT)(length * sizeof(WCHAR));
  return TRUE;
}

static NTSTATUS OpenInFolder(ZentrelNtFolder* held, const char* name, const char* suffix, ACCESS_MASK access,
                             ULONG share, ULONG disposition, HANDLE* file) {
  WCHAR buffer[ZENTREL_MAX_NAME + sizeof kTemporarySuffix];
  UNICODE_STRING path;
  if (!NameOf(name, suffix, buffer, sizeof buffer / sizeof buffer[0], &path)) return STATUS_OBJECT_NAME_INVALID;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, held->folder, NULL);
  IO_STATUS_BLOCK io;
  // A link planted at the name is opened as itself, and then refused: the machine's
  // files are never reached through one.
  NTSTATUS status = ZwCreateFile(file, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io, NULL,
                                 FILE_ATTRIBUTE_NORMAL, share, disposition,
                                 FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT,
                                 NULL, 0);
  if (!NT_SUCCESS(status)) return status;
  FILE_BASIC_INFORMATION basic;
  status = ZwQueryInformationFile(*file, &io, &basic, sizeof basic, FileBasicInformation);
  if (NT_SUCCESS(status) && (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) status = STATUS_REPARSE_POINT_NOT_RESOLVED;
  if (!NT_SUCCESS(status)) {
    ZwClose(*file);
    *file = NULL;
  }
  return status;
}

static int ResultOf(NTSTATUS status) {
  if (NT_SUCCESS(status)) return ZENTREL_FILE_OK;
  return status == STATUS_OBJECT_NAME_NOT_FOUND || status == STATUS_OBJECT_PATH_NOT_FOUND ? ZENTREL_FILE_MISSING
                                                                                         : ZENTREL_FILE_FAILED;
}

static int Read(void* context, const char* name, uint64_t offset, uint8_t* dest, uint32_t length, uint64_t* size) {
  HANDLE file = NULL;
  NTSTATUS status = OpenInFolder(context, name, NULL, FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, &file);
  if (!NT_SUCCESS(status)) return ResultOf(status);
  FILE_STANDARD_INFORMATION standard;
  IO_STATUS_BLOCK io;
  status = ZwQueryInformationFile(file, &io, &standard, sizeof standard, FileStandardInformation);
  if (NT_SUCCESS(status) && (standard.Directory || standard.EndOfFile.QuadPart < 0)) status = STATUS_FILE_IS_A_DIRECTORY;
  if (NT_SUCCESS(status)) {
    *size = (uint64_t)standard.EndOfFile.QuadPart;
    if (offset > *size || length > *size - offset) status = STATUS_END_OF_FILE;
  }
  uint32_t done = 0;
  while (NT_SUCCESS(status) && done < length) {
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)(offset + done);
    status = ZwReadFile(file, NULL, NULL, NULL, &io, dest + done, length - done, &at, NULL);
    if (NT_SUCCESS(status) && io.Information == 0) status = STATUS_END_OF_FILE;
    if (NT_SUCCESS(status)) done += (uint32_t)io.Information;
  }
  ZwClose(file);
  return NT_SUCCESS(status) ? ZENTREL_FILE_OK : ZENTREL_FILE_FAILED;
}

static NTSTATUS WriteAll(HANDLE file, const uint8_t* bytes, uint32_t length, uint64_t* offset) {
  uint32_t done = 0;
  while (done < length) {
    IO_STATUS_BLOCK io;
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)(*offset + done);
    NTSTATUS status = ZwWriteFile(file, NULL, NULL, NULL, &io, (PVOID)(bytes + done), length - done, &at, NULL);
    if (!NT_SUCCESS(status)) return status;
    if (io.Information == 0) return STATUS_DISK_FULL;
    done += (uint32_t)io.Information;
  }
  *offset += length;
  return STATUS_SUCCESS;
}

// Written whole and flushed under a temporary name, then renamed over the old file:
// the file is its old bytes or its new ones, never a mixture.
static int Replace(void* context, const char* name, const ZentrelFilePiece* pieces, uint32_t count) {
  ZentrelNtFolder* held = context;
  HANDLE file = NULL;
  NTSTATUS status = OpenInFolder(held, name, kTemporarySuffix, FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | DELETE, 0,
                                 FILE_OVERWRITE_IF, &file);
  if (!NT_SUCCESS(status)) return ZENTREL_FILE_FAILED;
  uint64_t offset = 0;
  for (uint32_t i = 0; NT_SUCCESS(status) && i < count; ++i) {
    status = WriteAll(file, pieces[i].bytes, pieces[i].length, &offset);
  }
  IO_STATUS_BLOCK io;
  if (NT_SUCCESS(status)) status = ZwFlushBuffersFile(file, &io);
  if (NT_SUCCESS(status)) {
    ZentrelRenameInformation rename;
    RtlZeroMemory(&rename, sizeof rename);
    UNICODE_STRING target;
    if (!NameOf(name, NULL, rename.FileName, sizeof rename.FileName / sizeof rename.FileName[0], &target)) {
      status = STATUS_OBJECT_NAME_INVALID;
    } else {
      rename.ReplaceIfExists = TRUE;
      rename.RootDirectory = held->folder;
      rename.FileNameLength = target.Length;
      status = ZwSetInformationFile(file, &io, &rename, sizeof rename, FileRenameInformation);
    }
  }
  if (!NT_SUCCESS(status)) {
    // Nothing of a failed replacement stays behind.
    FILE_DISPOSITION_INFORMATION disposition;
    disposition.DeleteFile = TRUE;
    ZwSetInformationFile(file, &io, &disposition, sizeof disposition, FileDispositionInformation);
  }
  ZwClose(file);
  return NT_SUCCESS(status) ? ZENTREL_FILE_OK : ZENTREL_FILE_FAILED;
}

static int Append(void* context, const char* name, const char* bytes, uint32_t length) {
  HANDLE file = NULL;
  NTSTATUS status = OpenInFolder(context, name, NULL, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 FILE_OPEN_IF, &file);
  if (!NT_SUCCESS(status)) return ZENTREL_FILE_FAILED;
  // Each line goes at the end as one piece, whoever else appends.
  IO_STATUS_BLOCK io;
  LARGE_INTEGER end;
  end.HighPart = -1;
  end.LowPart = FILE_WRITE_TO_END_OF_FILE;
  status = ZwWriteFile(file, NULL, NULL, NULL, &io, (PVOID)bytes, length, &end, NULL);
  if (NT_SUCCESS(status) && io.Information != length) status = STATUS_DISK_FULL;
  ZwClose(file);
  return NT_SUCCESS(status) ? ZENTREL_FILE_OK : ZENTREL_FILE_FAILED;
}

static void* Allocate(void* context, uint64_t bytes) {
  (void)context;
  if (bytes == 0) bytes = 1;
  return ExAllocatePoolWithTag(PagedPool, (SIZE_T)bytes, ZENTREL_FILES_TAG);
}

static void Release(void* context, void* memory) {
  (void)context;
  ExFreePoolWithTag(memory, ZENTREL_FILES_TAG);
}

static void Sleep(void* context, uint32_t milliseconds) {
  (void)context;
  LARGE_INTEGER interval;
  interval.QuadPart = -(LONGLONG)milliseconds * 10000;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

NTSTATUS ZentrelOpenMachineFolder(PCUNICODE_STRING folder, ZentrelMachineFiles* files) {
  // The registry holds a path of the Win32 namespace; the kernel reaches it below \??\.
  static const WCHAR prefix[] = L"\\??\\";
  const USHORT prefixBytes = sizeof(prefix) - sizeof(WCHAR);
  if (folder->Length > 0xFFFF - prefixBytes) return STATUS_NAME_TOO_LONG;
  ZentrelNtFolder* held = ExAllocatePoolWithTag(NonPagedPool, sizeof *held, ZENTREL_FILES_TAG);
  if (!held) return STATUS_INSUFFICIENT_RESOURCES;
  RtlZeroMemory(held, sizeof *held);
  UNICODE_STRING path;
  path.Length = 0;
  path.MaximumLength = (USHORT)(folder->Length + prefixBytes);
  path.Buffer = ExAllocatePoolWithTag(PagedPool, path.MaximumLength, ZENTREL_FILES_TAG);
  if (!path.Buffer) {
    ExFreePoolWithTag(held, ZENTREL_FILES_TAG);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  RtlAppendUnicodeToString(&path, prefix);
  RtlAppendUnicodeStringToString(&path, folder);
  // The program's side may spell the folder with forward slashes; the kernel does not.
  const USHORT characters = path.Length / sizeof(WCHAR);
  for (USHORT i = 0; i < characters; ++i) {
    if (path.Buffer[i] == L'/') path.Buffer[i] = L'\\';
  }
  USHORT used = 0;
  for (USHORT i = prefixBytes / sizeof(WCHAR); i < characters && (size_t)used + 2 < sizeof held->text; ++i) {
    const WCHAR c = path.Buffer[i];
    held->text[used++] = c < 0x80 ? (char)c : '?';
  }
  if (used == 0 || held->text[used - 1] != '\\') held->text[used++] = '\\';
  held->text[used] = 0;

  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
  IO_STATUS_BLOCK io;
  NTSTATUS status = ZwCreateFile(&held->folder, FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE, &attributes, &io,
                                 NULL, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                                 FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
  ExFreePoolWithTag(path.Buffer, ZENTREL_FILES_TAG);
  if (!NT_SUCCESS(status)) {
    ExFreePoolWithTag(held, ZENTREL_FILES_TAG);
    return status;
  }
  files->context = held;
  files->read = Read;
  files->replace = Replace;
  files->append = Append;
  files->allocate = Allocate;
  files->release = Release;
  files->sleep = Sleep;
  files->folderText = held->text;
  return STATUS_SUCCESS;
}

void ZentrelCloseMachineFolder(ZentrelMachineFiles* files) {
  ZentrelNtFolder* held = files->context;
  if (!held) return;
  ZwClose(held->folder);
  ExFreePoolWithTag(held, ZENTREL_FILES_TAG);
  files->context = NULL;
}
