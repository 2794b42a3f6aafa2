// The floor of a silent update, as a process of its own: read the update program and
// the ROM, and write the ROM back as the driver does (a temporary file beside it,
// flushed, renamed over it, the folder flushed). What no update can do without. Every
// file is streamed through one buffer of kPiece bytes, as cat and dd stream: no file is
// held whole.
//
// With --checked, also what no checked update can do without, each pass once at the
// speed of the crypto library and the system: the SHA-256 of the image (the last
// IMAGE_BYTES of the program, as a seal names them), the backup of the ROM and its
// digest file written and flushed beside it (one folder flush for both), and the ROM
// read back after the write and compared (with the backup, which holds the same bytes).
//
//   zentrel-update-floor [--checked IMAGE_BYTES] PROGRAM ROM
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// cat's buffer on this system.
constexpr size_t kPiece = 128 * 1024;

// Reads up to `n` bytes; the count read (short only at the end), -1 on an error.
ssize_t ReadPiece(int fd, char* bytes, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(fd, bytes + done, n - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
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

int Create(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); }

bool FlushAndClose(int fd) {
  const bool flushed = ::fsync(fd) == 0;
  return ::close(fd) == 0 && flushed;
}

class Sha256 {
 public:
  Sha256() : context_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(context_, EVP_sha256(), nullptr); }
  ~Sha256() { EVP_MD_CTX_free(context_); }
  void Add(const char* bytes, size_t n) { EVP_DigestUpdate(context_, bytes, n); }
  std::string Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_, digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
      text += kHex[digest[i] >> 4];
      text += kHex[digest[i] & 0x0F];
    }
    return text;
  }

 private:
  EVP_MD_CTX* context_;
};

// Reads the program through; with imageBytes, the digest of its last imageBytes.
bool ReadProgram(const char* path, size_t imageBytes, std::vector<char>& piece, std::string* imageDigest) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && imageBytes <= static_cast<size_t>(info.st_size);
  const size_t imageStart = ok ? static_cast<size_t>(info.st_size) - imageBytes : 0;
  Sha256 digest;
  for (size_t at = 0; ok;) {
    const ssize_t got = ReadPiece(fd, piece.data(), piece.size());
    ok = got >= 0;
    if (got <= 0) break;
    const size_t end = at + static_cast<size_t>(got);
    if (imageBytes > 0 && end > imageStart) {
      const size_t from = at > imageStart ? 0 : imageStart - at;
      digest.Add(piece.data() + from, static_cast<size_t>(got) - from);
    }
    at = end;
  }
  ::close(fd);
  if (ok && imageBytes > 0) *imageDigest = digest.Hex();
  return ok;
}

// Streams the ROM into its temporary copy (and with a backup path, into the backup and
// its digest), each flushed.
bool CopyRom(const std::string& rom, const std::string& temporary, const std::string& backup,
             std::vector<char>& piece) {
  const int in = ::open(rom.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = Create(temporary);
  const int saved = backup.empty() ? -1 : Create(backup);
  bool ok = out >= 0 && (backup.empty() || saved >= 0);
  Sha256 digest;
  while (ok) {
    const ssize_t got = ReadPiece(in, piece.data(), piece.size());
    ok = got >= 0;
    if (got <= 0) break;
    const size_t n = static_cast<size_t>(got);
    ok = WriteAll(out, piece.data(), n) && (saved < 0 || WriteAll(saved, piece.data(), n));
    if (saved >= 0) digest.Add(piece.data(), n);
  }
  ::close(in);
  if (out >= 0) ok = FlushAndClose(out) && ok;
  if (saved >= 0) {
    ok = FlushAndClose(saved) && ok;
    const std::string line = digest.Hex() + "  backup\n";
    const int digestFile = Create(backup + ".sha256");
    ok = digestFile >= 0 && WriteAll(digestFile, line.data(), line.size()) && FlushAndClose(digestFile) && ok;
    SyncFolder(backup);
  }
  return ok;
}

// The ROM read back and compared with the backup, piece by piece.
bool ReadBackMatches(const std::string& rom, const std::string& backup, std::vector<char>& piece) {
  const int fd = ::open(rom.c_str(), O_RDONLY | O_CLOEXEC);
  const int saved = ::open(backup.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> other(piece.size());
  bool ok = fd >= 0 && saved >= 0;
  while (ok) {
    const ssize_t got = ReadPiece(fd, piece.data(), piece.size());
    const ssize_t expected = ReadPiece(saved, other.data(), other.size());
    ok = got >= 0 && got == expected &&
         std::memcmp(piece.data(), other.data(), static_cast<size_t>(got > 0 ? got : 0)) == 0;
    if (got <= 0) break;
  }
  if (fd >= 0) ::close(fd);
  if (saved >= 0) ::close(saved);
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
  const std::string romPath = argv[argc - 1];
  const size_t imageBytes = checked ? std::strtoull(argv[2], nullptr, 0) : 0;
  std::vector<char> piece(kPiece);
  std::string imageDigest;
  if (!ReadProgram(programPath, imageBytes, piece, &imageDigest) || (checked && imageDigest.size() != 64)) {
    std::fprintf(stderr, "zentrel-update-floor: cannot read %s (or it holds fewer than %zu bytes)\n", programPath,
                 imageBytes);
    return 1;
  }
  const std::string temporary = romPath + ".floor-tmp";
  const std::string backup = checked ? romPath + ".floor-backup" : std::string();
  if (!CopyRom(romPath, temporary, backup, piece) || ::rename(temporary.c_str(), romPath.c_str()) != 0) {
    std::perror("zentrel-update-floor");
    return 1;
  }
  SyncFolder(romPath);
  if (checked && !ReadBackMatches(romPath, backup, piece)) {
    std::perror("zentrel-update-floor");
    return 1;
  }
  return 0;
}
