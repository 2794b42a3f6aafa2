/*
 * Reads the regular files of one folder into memory, in name order, and says whether the folder is
 * missing, read or refused. ListKeyFolder looks at the path once, opens it, and does its later
 * checks and reads through that descriptor, so renaming the path midway cannot swap the folder.
 * ReadKeyFile opens each name relative to it. For an administrator, ForeignWriter judges the
 * folder and then each regular file, and one bad answer refuses the whole listing. Other files
 * that cannot be taken are left out but still counted.
 */
#include "platform/trust/trusted_key_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zentrel::platform {
namespace {

// In bytes; a file of exactly 65536 is still read.
constexpr size_t kLargestKeyFile = 64 * 1024;

KeyFolderListing Refused(std::string why) {
  KeyFolderListing listing;
  listing.state = KeyFolderListing::State::kRefused;
  listing.refusal = std::move(why);
  return listing;
}

std::string Cause(int error) { return std::strerror(error); }

// Root's keys must be root's alone: anyone else who can write them chooses what root
// flashes. A group other than root's with write access counts as anyone else.
const char* ForeignWriter(const struct stat& status) {
  if (status.st_uid != 0) return "does not belong to root";
  // With mode 0664, a file of group 0 passes and one of group 50 is refused; write access for
  // others is refused whatever the group.
  if ((status.st_mode & S_IWOTH) != 0 || ((status.st_mode & S_IWGRP) != 0 && status.st_gid != 0)) {
    return "is writable by users other than root";
  }
  return nullptr;
}

// Owns one descriptor and closes it on every return path. It may hold the negative result of a
// failed open, which is not closed. Copying is barred because two owners would close the same
// number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The text of one regular file of the folder; false (and nothing read) for a link, a
// FIFO, a folder or a file too large to be a key.
bool ReadKeyFile(int folder, const std::string& name, bool administrator, const std::string& path, std::string* text,
                 std::string* refusal) {
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO without a writer from
  // blocking it. The checks below use fstat on the opened file, so they judge the very file that
  // is read.
  const Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (administrator) {
    // Only this case fills *refusal, which is how the caller tells a file to refuse from one to
    // pass over. It comes before the size test, so an oversized file with a foreign writer still
    // refuses.
    if (const char* writer = ForeignWriter(status)) {
      *refusal = "the trusted key file " + path + " " + writer;
      return false;
    }
  }
  if (static_cast<size_t>(status.st_size) > kLargestKeyFile) return false;
  text->assign(static_cast<size_t>(status.st_size), '\0');
  size_t got = 0;
  // A read may return fewer bytes than asked for, or be interrupted by a signal. If the file has
  // shrunk since fstat, the loop ends early and the text is cut to what arrived.
  while (got < text->size()) {
    const ssize_t n = ::read(file.get(), text->data() + got, text->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  text->resize(got);
  return true;
}

}  // namespace

KeyFolderListing ListKeyFolder(const std::string& folder, bool administrator) {
  const std::string named = "the trusted keys folder " + folder;
  struct stat link {};
  if (::lstat(folder.c_str(), &link) != 0) {
    // Since lstat does not follow links, ENOENT means the name itself is absent. A link to nothing
    // gets past here and is refused when the open fails.
    if (errno == ENOENT) return KeyFolderListing{};
    return Refused(named + " cannot be read (" + Cause(errno) + ")");
  }
  // This also decides on O_NOFOLLOW below: if a plain folder is replaced by a link after the
  // lstat, the open fails instead of following it.
  const bool isLink = S_ISLNK(link.st_mode);
  if (!isLink && !S_ISDIR(link.st_mode)) return Refused(named + " is not a folder");
  // The link is followed once, here; the folder it names is the one read.
  const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isLink ? 0 : O_NOFOLLOW)));
  if (dir.get() < 0) {
    if (isLink && errno == ENOENT) return Refused(named + " is a link to nothing");
    if (isLink && errno == ENOTDIR) return Refused(named + " is a link to something that is not a folder");
    return Refused(named + " cannot be read (" + Cause(errno) + ")");
  }
  struct stat status {};
  if (::fstat(dir.get(), &status) != 0) return Refused(named + " cannot be read (" + Cause(errno) + ")");
  if (administrator) {
    if (const char* writer = ForeignWriter(status)) {
      return Refused(named + (isLink ? " is a link to a folder that " : " ") + writer);
    }
  }
  // fdopendir takes over its descriptor and closedir closes it. The duplicate keeps dir open for
  // the openat calls that read the files.
  const int listed = ::dup(dir.get());
  DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
  if (entries == nullptr) {
    // Saved first, because close may change errno.
    const int error = errno;
    if (listed >= 0) ::close(listed);
    return Refused(named + " cannot be read (" + Cause(error) + ")");
  }
  KeyFolderListing listing;
  listing.state = KeyFolderListing::State::kRead;
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int listError = errno;
  ::closedir(entries);
  if (listError != 0) return Refused(named + " cannot be read (" + Cause(listError) + ")");
  std::sort(names.begin(), names.end());
  // Counts links, subfolders and unreadable files too, so a caller can tell an empty folder from
  // one without usable files.
  listing.entries = names.size();
  for (const std::string& name : names) {
    std::string text;
    std::string refusal;
    if (ReadKeyFile(dir.get(), name, administrator, folder + "/" + name, &text, &refusal)) {
      listing.files.emplace_back(name, std::move(text));
    } else if (!refusal.empty()) {
      return Refused(refusal);
    }
  }
  return listing;
}

}  // namespace zentrel::platform
