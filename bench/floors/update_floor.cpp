// The floor of a silent update, as a process of its own: read the update program and
// the ROM whole, then write the ROM back as the driver does (a temporary file beside
// it, flushed, renamed over it, the folder flushed). What no update can do without.
//
//   zentrel-update-floor PROGRAM ROM
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool ReadAll(const char* path, std::vector<char>* bytes) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (ok) bytes->resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (ok && done < bytes->size()) {
    const ssize_t got = ::read(fd, bytes->data() + done, bytes->size() - done);
    ok = got > 0;
    if (ok) done += static_cast<size_t>(got);
  }
  ::close(fd);
  return ok;
}

bool WriteBack(const std::string& path, const std::vector<char>& bytes) {
  const std::string temporary = path + ".floor-tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zentrel-update-floor PROGRAM ROM\n");
    return 2;
  }
  std::vector<char> program, rom;
  if (!ReadAll(argv[1], &program) || !ReadAll(argv[2], &rom) || !WriteBack(argv[2], rom)) {
    std::perror("zentrel-update-floor");
    return 1;
  }
  return 0;
}
