/*
 * Keeps one note for the whole process, guarded by a mutex, and puts it into words. A later
 * refusal replaces an earlier one, whichever thread noted it, and taking the note clears it, so
 * each is handed out at most once. DescribeRefusal works on the caller's copy and needs no lock.
 */
#include "platform/files/refused_file.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/files/file_lock.h"

namespace zentrel::platform {
namespace {

std::mutex& NoteLock() {
  static std::mutex lock;
  return lock;
}

// The reference may be used only while NoteLock is held.
std::optional<RefusedFile>& Noted() {
  static std::optional<RefusedFile> noted;
  return noted;
}

}  // namespace

RefusedKind KindOfMode(mode_t mode) {
  // Only a mode from lstat can show a link, as stat reports the link's target.
  if (S_ISLNK(mode)) return RefusedKind::Link;
  if (S_ISFIFO(mode)) return RefusedKind::Fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return RefusedKind::Device;
  if (S_ISSOCK(mode)) return RefusedKind::Socket;
  if (S_ISDIR(mode)) return RefusedKind::Folder;
  return RefusedKind::Other;
}

void NoteRefusedFile(const std::string& path, RefusedKind kind) {
  const std::lock_guard<std::mutex> hold(NoteLock());
  Noted() = RefusedFile{path, kind};
}

void NoteOversizedFile(const std::string& path, size_t limit) {
  const std::lock_guard<std::mutex> hold(NoteLock());
  Noted() = RefusedFile{path, RefusedKind::TooLarge, limit};
}

std::optional<RefusedFile> TakeRefusedFile() {
  const std::lock_guard<std::mutex> hold(NoteLock());
  std::optional<RefusedFile> taken = std::move(Noted());
  // A moved-from optional still holds a value; without the reset the next call would return a
  // hollow note.
  Noted().reset();
  return taken;
}

std::string DescribeRefusal(const RefusedFile& refused) {
  const char* what = "not a regular file";
  switch (refused.kind) {
    case RefusedKind::Link: what = "a symbolic link"; break;
    case RefusedKind::Fifo: what = "a FIFO"; break;
    case RefusedKind::Device: what = "a device"; break;
    case RefusedKind::Socket: what = "a socket"; break;
    case RefusedKind::Folder: what = "a folder"; break;
    case RefusedKind::Other: break;
    case RefusedKind::TooLarge:
      // The shift divides by 1024 and rounds down: 1048576 bytes read as 1024 KiB.
      return refused.path + " is larger than " + std::to_string(refused.limit >> 10) +
             " KiB, the most Zentrel reads of it; it is not one Zentrel wrote";
    case RefusedKind::HeldElsewhere:
      return refused.path + " is held by another process; gave up after " +
             std::to_string(kStateLockWait.count() / 1000) + " seconds";
  }
  // The general sentence would say "not a regular file" twice for this kind.
  if (refused.kind == RefusedKind::Other) return refused.path + " is not a regular file";
  return refused.path + " is " + what + ", not a regular file";
}

}  // namespace zentrel::platform
