#include "platform/device/service_database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "records/run_state.h"
#include "platform/files/atomic_file.h"
#include "platform/device/device_table.h"
#include "platform/files/file_lock.h"
#include "platform/device/service_records_store.h"
#include "support/forked_children.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

namespace fs = std::filesystem;

using zentrel::testing::ReadTextFile;
using zentrel::testing::TempFolder;

class ServiceDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
  }

  TempFolder base_{"zentrel-svcdb"};
  const std::string root_ = base_ / "root/";  // created by the first update
};

TEST_F(ServiceDatabaseTest, UnchangedRecordsAreNotWritten) {
  uint32_t error = 0;
  bool sawRecords = true;
  ASSERT_TRUE(UpdateServiceDatabase(
      root_, [&](std::vector<ServiceRecord>& records) { sawRecords = !records.empty(); return false; }, &error));
  EXPECT_FALSE(sawRecords);
  EXPECT_TRUE(fs::exists(root_ + kServiceDatabaseLockFile));
  EXPECT_FALSE(fs::exists(root_ + kServiceDatabaseFile));

  ASSERT_TRUE(UpdateServiceDatabase(
      root_,
      [](std::vector<ServiceRecord>& records) {
        ServiceRecord record;
        record.name = "flash";
        record.binaryPath = "/p/flash.sys";
        records.push_back(record);
        return true;
      },
      &error));
  const std::vector<ServiceRecord> stored = ParseServiceRecords(ReadTextFile(root_ + kServiceDatabaseFile));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].binaryPath, "/p/flash.sys");
}

TEST_F(ServiceDatabaseTest, UnreadableDatabaseIsAnError) {
  // A folder where the file should be can be neither read nor replaced.
  fs::create_directories(root_ + kServiceDatabaseFile);
  uint32_t error = 0;
  bool changeRan = false;
  EXPECT_FALSE(UpdateServiceDatabase(
      root_, [&](std::vector<ServiceRecord>&) { changeRan = true; return true; }, &error));
  EXPECT_FALSE(changeRan);
  EXPECT_NE(error, 0u);
}

// Each process adds its records one update at a time; without the lock, two
// read-modify-write cycles that overlap would lose one of them.
TEST_F(ServiceDatabaseTest, ConcurrentProcessesLoseNoRecord) {
  constexpr int kProcesses = 6;
  constexpr int kRecordsEach = 25;
  EXPECT_TRUE(testing::AllChildrenSucceed(kProcesses, [&](int p) {
    bool ok = true;
    for (int r = 0; r < kRecordsEach; ++r) {
      const std::string name = "svc" + std::to_string(p) + "_" + std::to_string(r);
      ok = UpdateServiceDatabase(
               root_,
               [&](std::vector<ServiceRecord>& records) {
                 ServiceRecord record;
                 record.name = name;
                 records.push_back(record);
                 return true;
               },
               nullptr) &&
           ok;
    }
    return ok;
  }));
  const std::vector<ServiceRecord> stored = ParseServiceRecords(ReadTextFile(root_ + kServiceDatabaseFile));
  EXPECT_EQ(stored.size(), static_cast<size_t>(kProcesses * kRecordsEach));
}

TEST_F(ServiceDatabaseTest, ParsingIsForgivingAndSafe) {
  struct Case {
    const char* what;
    const char* text;
    size_t records;
    uint32_t state;
    int64_t processId;
  };
  const std::vector<Case> cases = {
      {"empty", "", 0, 0, 0},
      {"keys before any section", "State=4\nProcessId=9\n", 0, 0, 0},
      {"bad numbers keep the stopped default", "[a]\nState=4x\nProcessId=-\n", 1, 1, 0},
      {"line ends of either kind", "[a]\r\nState=4\r\nProcessId=77\r\n", 1, 4, 77},
      {"duplicate name: the first wins", "[a]\nState=4\n[A]\nState=2\n", 1, 4, 0},
      {"last line without line end", "[a]\nProcessId=5", 1, 1, 5},
  };
  for (const Case& c : cases) {
    const std::vector<ServiceRecord> records = ParseServiceRecords(c.text);
    ASSERT_EQ(records.size(), c.records) << c.what;
    if (c.records == 0) continue;
    EXPECT_EQ(records[0].state, c.state) << c.what;
    EXPECT_EQ(records[0].processId, c.processId) << c.what;
  }

  ServiceRecord record;
  record.name = "flash";
  record.displayName = "Flash = driver";
  record.type = 1;
  record.startType = 3;
  record.errorControl = 1;
  record.binaryPath = "/opt/x y/flash.sys";
  record.state = 4;
  record.processId = 4242;
  record.markedForDelete = true;
  const std::vector<ServiceRecord> back = ParseServiceRecords(FormatServiceRecords({record}));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].displayName, record.displayName);
  EXPECT_EQ(back[0].binaryPath, record.binaryPath);
  EXPECT_EQ(back[0].startType, 3u);
  EXPECT_EQ(back[0].state, 4u);
  EXPECT_EQ(back[0].processId, 4242);
  EXPECT_TRUE(back[0].markedForDelete);
}


ServiceRecord Named(const std::string& name) {
  ServiceRecord record;
  record.name = name;
  return record;
}

// Adds a record of that name; false when the update failed.
bool AddRecord(const std::string& root, const std::string& name) {
  return UpdateServiceDatabase(
      root,
      [&](std::vector<ServiceRecord>& records) {
        records.push_back(Named(name));
        return true;
      },
      nullptr);
}

// The names of the records as an update sees them.
std::vector<std::string> NamesSeen(const std::string& root) {
  std::vector<std::string> names;
  EXPECT_TRUE(UpdateServiceDatabase(
      root,
      [&](std::vector<ServiceRecord>& records) {
        for (const ServiceRecord& r : records) names.push_back(r.name);
        return false;
      },
      nullptr));
  return names;
}

// Every call of the service manager reads the records: they come from memory while
// the file is the one this process wrote or read last, and every other change is seen.
TEST_F(ServiceDatabaseTest, RecordsComeFromMemoryWhileTheFileStaysTheSame) {
  ASSERT_TRUE(AddRecord(root_, "flash"));
  size_t reads = ServiceRecordReadsForTesting();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(NamesSeen(root_), std::vector<std::string>{"flash"});
  EXPECT_EQ(ServiceRecordReadsForTesting() - reads, 0u);

  struct Change {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> seen;
  };
  const std::vector<Change> changes = {
      {"another process adds a record",
       [&] { EXPECT_TRUE(testing::AllChildrenSucceed(1, [&](int) { return AddRecord(root_, "other"); })); },
       {"flash", "other"}},
      // The same size, written and renamed over the file within the same tick.
      {"replaced by a rename from outside",
       [&] {
         ASSERT_TRUE(WriteFileAtomically(root_ + kServiceDatabaseFile, FormatServiceRecords({Named("FLASH"), Named("OTHER")}),
                                         Durability::ProcessCrash));
       },
       {"FLASH", "OTHER"}},
      {"removed", [&] { ASSERT_TRUE(fs::remove(root_ + kServiceDatabaseFile)); }, {}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.make();
    EXPECT_EQ(NamesSeen(root_), change.seen);
  }
  // A file read (not written) is kept too, once its times lie before the tick of the read.
  ASSERT_TRUE(testing::AllChildrenSucceed(1, [&](int) { return AddRecord(root_, "third"); }));
  ::usleep(20000);
  reads = ServiceRecordReadsForTesting();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(NamesSeen(root_), std::vector<std::string>{"third"});
  EXPECT_EQ(ServiceRecordReadsForTesting() - reads, 1u);
}

// This process keeps its lock file open; processes it forks, and its own threads,
// are kept apart all the same.
TEST_F(ServiceDatabaseTest, AKeptLockKeepsForkedProcessesAndThreadsApart) {
  ASSERT_TRUE(AddRecord(root_, "parent"));  // the lock file is open from here on
  constexpr int kEach = 20;
  EXPECT_TRUE(testing::AllChildrenSucceed(4, [&](int p) {
    bool ok = true;
    for (int r = 0; r < kEach; ++r) ok = AddRecord(root_, "child" + std::to_string(p) + "_" + std::to_string(r)) && ok;
    return ok;
  }));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kEach; ++r) EXPECT_TRUE(AddRecord(root_, "thread" + std::to_string(t) + "_" + std::to_string(r)));
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(NamesSeen(root_).size(), 1u + 8u * kEach);
}

// A lock file removed and made anew by another process while this one keeps the old
// one open: the new one is the lock, and its holder keeps this process out.
TEST_F(ServiceDatabaseTest, ALockFileMadeAnewIsTheOneThatCounts) {
  ASSERT_TRUE(AddRecord(root_, "first"));
  ASSERT_TRUE(fs::remove(root_ + kServiceDatabaseLockFile));
  testing::HangingChild holder([&](const testing::HangingChild::Hang& hang) {
    int error = 0;
    hang(TakeFileLock(root_ + kServiceDatabaseLockFile, &error) >= 0);
  });
  ASSERT_TRUE(holder.Reported());
  ASSERT_TRUE(holder.Succeeded());
  uint32_t error = 0;
  bool changeRan = false;
  EXPECT_FALSE(UpdateServiceDatabase(
      root_, [&](std::vector<ServiceRecord>&) { changeRan = true; return false; }, &error));
  EXPECT_FALSE(changeRan);
  EXPECT_NE(error, 0u);
  ASSERT_TRUE(holder.Kill());
  EXPECT_EQ(NamesSeen(root_), std::vector<std::string>{"first"});
}

}  // namespace
}  // namespace zentrel::platform
