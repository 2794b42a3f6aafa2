// The floor of a silent update, as a process of its own: read the update program and
// the ROM whole, then write the ROM back as the driver does (a temporary file beside
// it, flushed, renamed over it, the folder flushed). What no update can do without.
//
// With --checked, also what no checked update can do without, each pass once at the
// speed of the crypto library and the system: the SHA-256 of the image (the last
// IMAGE_BYTES of the program, as a seal names them), the backup of the ROM and its
// digest file written and flushed beside it (one folder flush for both), and the ROM
// read back after the write and compared.
//
//   zentrel-update-floor [--checked IMAGE_BYTES] PROGRAM ROM
#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kReadBackPiece = 256 * 1024;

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

bool WriteAll(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    const ssize_t wrote = ::write(fd, bytes, n);
    if (wrote <= 0) return false;
    bytes += wrote;
    n -= static_cast<size_t>(wrote);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

void SyncFolder(const std::string& path) {
  const int folderFd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
}

bool CreateFlushed(const std::string& path, const char* bytes, size_t n) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes, n) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

std::string HexDigest(const char* bytes, size_t n) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes), n, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  return text;
}

bool Backup(const std::string& rom, const std::vector<char>& bytes) {
  const std::string path = rom + ".floor-backup";
  const std::string digestLine = HexDigest(bytes.data(), bytes.size()) + "  backup\n";
  const bool ok = CreateFlushed(path, bytes.data(), bytes.size()) &&
                  CreateFlushed(path + ".sha256", digestLine.data(), digestLine.size());
  SyncFolder(path);
  return ok;
}

bool ReadBackMatches(const std::string& path, const std::vector<char>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<char> piece(kReadBackPiece);
  bool ok = true;
  for (size_t at = 0; ok && at < bytes.size(); at += piece.size()) {
    const size_t length = bytes.size() - at < piece.size() ? bytes.size() - at : piece.size();
    ok = ::pread(fd, piece.data(), length, static_cast<off_t>(at)) == static_cast<ssize_t>(length) &&
         std::memcmp(piece.data(), bytes.data() + at, length) == 0;
  }
  ::close(fd);
  return ok;
}

bool WriteBack(const std::string& path, const std::vector<char>& bytes) {
  const std::string temporary = path + ".floor-tmp";
  const bool ok = CreateFlushed(temporary, bytes.data(), bytes.size()) &&
                  ::rename(temporary.c_str(), path.c_str()) == 0;
  SyncFolder(path);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool checked = argc == 5 && std::strcmp(argv[1], "--checked") == 0;
  if (argc != 3 && !checked) {
    std::fprintf(stderr, "usage: zentrel-update-floor [--checked IMAGE_BYTES] PROGRAM ROM\n");
    return 2;
  }
  const char* programPath = argv[argc - 2];
  const char* romPath = argv[argc - 1];
  std::vector<char> program, rom;
  if (!ReadAll(programPath, &program) || !ReadAll(romPath, &rom)) {
    std::perror("zentrel-update-floor");
    return 1;
  }
  if (checked) {
    const size_t imageBytes = std::strtoull(argv[2], nullptr, 0);
    if (imageBytes > program.size()) {
      std::fprintf(stderr, "zentrel-update-floor: the program holds fewer than %zu bytes\n", imageBytes);
      return 2;
    }
    const std::string imageDigest = HexDigest(program.data() + program.size() - imageBytes, imageBytes);
    if (imageDigest.size() != 64 || !Backup(romPath, rom)) {
      std::perror("zentrel-update-floor");
      return 1;
    }
  }
  if (!WriteBack(romPath, rom) || (checked && !ReadBackMatches(romPath, rom))) {
    std::perror("zentrel-update-floor");
    return 1;
  }
  return 0;
}
