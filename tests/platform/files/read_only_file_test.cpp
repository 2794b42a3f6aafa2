/*
 * Opens one path of each kind and compares the result, the error number and the open state with a
 * table, then reads the content back where opening succeeds. The regular file, the FIFO, the link
 * and the bound socket are all made first, because the table names them by path. A link to a
 * regular file counts as that file.
 */
#include "platform/files/read_only_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using zentrel::testing::TempFolder;
using zentrel::testing::WriteTextFile;

// Only a regular file opens; everything else is refused at once, without blocking.
TEST(ReadOnlyFile, OpensRegularFilesOnly) {
  TempFolder folder("zentrel-read-only");
  ASSERT_TRUE(WriteTextFile(folder / "bios.bin", "image"));
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((folder / "bios.bin").c_str(), (folder / "link").c_str()), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = folder / "socket";
  // Strictly less, so that a zero byte is left after the path: the copy below leaves out the
  // terminator and relies on the address having been zeroed.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
  // Binding is what creates the socket's entry in the folder, so it must come before the cases
  // run.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    std::string path;
    bool opens;
    uint32_t error;
  };
  const std::vector<Case> cases = {
      {folder / "bios.bin", true, 0},
      {folder / "link", true, 0},
      {folder / "missing", false, ENOENT},
      {folder.path(), false, EISDIR},
      {folder / "pipe", false, EINVAL},
      {"/dev/null", false, EINVAL},
      {socketPath, false, ENXIO},  // a socket does not open at all
  };
  for (const Case& c : cases) {
    ReadOnlyFile file;
    uint32_t error = 0;
    EXPECT_EQ(file.Open(c.path, &error), c.opens) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
    EXPECT_EQ(file.IsOpen(), c.opens) << c.path;
    if (!c.opens) continue;
    uint8_t bytes[16] = {};
    size_t got = 0;
    // The buffer holds 16 bytes and the file 5, so the read must report the shorter count.
    ASSERT_TRUE(file.Read(bytes, sizeof bytes, &got, &error));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), got), "image");
  }
  ::close(listener);
}

}  // namespace
}  // namespace zentrel::platform
