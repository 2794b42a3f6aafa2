// The platform's file primitives against what can stand at a name: each refuses a
// FIFO, a device, a folder and (for the program's own files) a link, without blocking,
// and never touches what a link points to. Each call runs in a child process, so that
// a call that blocks fails the case at the hang guard instead of holding the suite.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/files/atomic_file.h"
#include "platform/files/created_file.h"
#include "platform/files/file_lock.h"
#include "platform/files/read_only_file.h"
#include "platform/files/refused_file.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

using namespace std::chrono_literals;
using zentrel::testing::ReadTextFile;
using zentrel::testing::TempFolder;
using zentrel::testing::WriteTextFile;

enum class Planted { Fifo, Device, Folder, LinkToFile, LinkToFolder, DanglingLink };
enum class Outcome { Refused, Done };

// Runs call in a child; its answer (true: the call succeeded), or nullopt when it did
// not end within the guard.
std::optional<bool> InChild(const std::function<bool()>& call, std::chrono::milliseconds guard = 10s) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(call() ? 0 : 1);
  const auto deadline = std::chrono::steady_clock::now() + guard;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(2ms);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct PrimitiveCase {
  const char* name;
  std::function<bool(const std::string& path)> call;
  // What the call does per plant: the program's own files refuse links too; a file
  // the user names (ReadOnlyFile) is read through a link to a regular file.
  Outcome linkToFile;
};

std::vector<PrimitiveCase> Primitives() {
  return {
      {"ReadWholeFile", [](const std::string& p) { std::string b; return ReadWholeFile(p, &b) == ReadResult::Ok; },
       Outcome::Refused},
      {"ReadOnlyFile", [](const std::string& p) { ReadOnlyFile f; return f.Open(p, nullptr); }, Outcome::Done},
      {"WriteFileAtomically", [](const std::string& p) { return WriteFileAtomically(p, "new"); }, Outcome::Refused},
      {"CreatedFile",
       [](const std::string& p) {
         CreatedFile f;
         const uint8_t b[] = {'n'};
         size_t n = 0;
         return f.Create(p, nullptr) && f.WriteAll(b, 1, &n, nullptr) && f.Close();
       },
       Outcome::Refused},
      {"Append",
       [](const std::string& p) {
         const int fd = OpenRegularFileForWriting(p, WriteOpen::Append, 0644, nullptr);
         if (fd >= 0) ::close(fd);
         return fd >= 0;
       },
       Outcome::Refused},
      {"Lock",
       [](const std::string& p) {
         const int fd = TakeFileLock(p, nullptr, 100ms);
         if (fd >= 0) ::close(fd);
         return fd >= 0;
       },
       Outcome::Refused},
  };
}

TEST(PlantedFilePrimitivesTest, NothingBlocksNothingIsFollowedWhereItMustNotBe) {
  const std::vector<Planted> plants = {Planted::Fifo,       Planted::Device,       Planted::Folder,
                                       Planted::LinkToFile, Planted::LinkToFolder, Planted::DanglingLink};
  for (const PrimitiveCase& primitive : Primitives()) {
    for (Planted plant : plants) {
      SCOPED_TRACE(std::string(primitive.name) + " on plant " + std::to_string(static_cast<int>(plant)));
      const TempFolder folder("zentrel-planted");
      const TempFolder outside("zentrel-outside");
      ASSERT_TRUE(WriteTextFile(outside / "victim", "precious"));
      const std::string path = folder / "file";
      switch (plant) {
        case Planted::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); break;
        case Planted::Device: ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); break;
        case Planted::Folder: ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); break;
        case Planted::LinkToFile: ASSERT_EQ(::symlink((outside / "victim").c_str(), path.c_str()), 0); break;
        case Planted::LinkToFolder: ASSERT_EQ(::symlink(outside.path().c_str(), path.c_str()), 0); break;
        case Planted::DanglingLink: ASSERT_EQ(::symlink((outside / "made").c_str(), path.c_str()), 0); break;
      }
      const std::optional<bool> done = InChild([&] { return primitive.call(path); });
      ASSERT_TRUE(done.has_value()) << "the call blocked";
      // A device is reached through a link here; a reader that follows links still
      // refuses it for not being a regular file.
      const bool expected = plant == Planted::LinkToFile && primitive.linkToFile == Outcome::Done;
      EXPECT_EQ(*done, expected);
      EXPECT_EQ(ReadTextFile(outside / "victim"), "precious") << "the link's target was written";
      EXPECT_FALSE(std::filesystem::exists(outside / "made")) << "a file was created through a dangling link";
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside.path()), {}), 1);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "a temporary file was left";
    }
  }
}

TEST(PlantedFilePrimitivesTest, TheRefusalIsNotedWithWhatStoodThere) {
  const TempFolder folder("zentrel-planted");
  const std::string path = folder / "registry.reg";
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  TakeRefusedFile();
  std::string bytes;
  EXPECT_EQ(ReadWholeFile(path, &bytes), ReadResult::Failed);
  const std::optional<RefusedFile> refused = TakeRefusedFile();
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(DescribeRefusal(*refused), path + " is a FIFO, not a regular file");
  EXPECT_FALSE(TakeRefusedFile().has_value()) << "a refusal is reported once";
}

// Another process holds the lock: the wait ends (and is noted); once given up, the
// same lock is not waited for again in this run.
TEST(PlantedFilePrimitivesTest, AHeldLockIsWaitedForOnceAndBounded) {
  const TempFolder folder("zentrel-lock");
  const std::string path = folder / "services.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = TakeFileLock(path, nullptr);
    char one = fd >= 0 ? '1' : '0';
    (void)::write(ready[1], &one, 1);
    ::pause();
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, '1');
  TakeRefusedFile();
  const std::optional<bool> first = InChild([&] {
    int error = 0;
    const bool failedAsHeld = TakeFileLock(path, &error, 200ms) < 0 && error == EWOULDBLOCK;
    const auto noted = TakeRefusedFile();
    const bool named = noted && DescribeRefusal(*noted).find("held by another process") != std::string::npos;
    // The second try does not wait: a lock with a long wait fails as fast as the first ended.
    const auto start = std::chrono::steady_clock::now();
    const bool secondFails = TakeFileLock(path, nullptr, 60s) < 0;
    const bool quick = std::chrono::steady_clock::now() - start < 30s;
    return failedAsHeld && named && secondFails && quick;
  });
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ASSERT_TRUE(first.has_value()) << "the wait did not end";
  EXPECT_TRUE(*first);
  // Free again: taken at once.
  const int fd = TakeFileLock(path, nullptr);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace zentrel::platform
