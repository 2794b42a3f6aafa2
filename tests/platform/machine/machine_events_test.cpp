// events.log: one line per event, appended, whoever writes.
#include "platform/machine/machine_events.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "records/run_state.h"
#include "support/temp_folder.h"

namespace zentrel::platform {
namespace {

TEST(MachineEventsTest, AppendsOneLinePerEvent) {
  ResetRunState();
  testing::TempFolder machine("zentrel-machine");
  EXPECT_TRUE(AppendMachineEvent(machine.path(), "restart flags=0x6"));
  // The folder may end in a slash. Line breaks inside an event become blanks, so "odd\nline\r" is
  // logged as "odd line " and still takes one line.
  EXPECT_TRUE(AppendMachineEvent(machine.path() + "/", "odd\nline\r"));
  EXPECT_EQ(testing::ReadTextFile(machine / "events.log"), "restart flags=0x6\nodd line \n");
  EXPECT_EQ(MachineEventsPath(machine.path()), machine / "events.log");
  // A missing folder is not created, and an empty folder name is refused.
  EXPECT_FALSE(AppendMachineEvent(machine / "missing", "x"));
  EXPECT_FALSE(AppendMachineEvent("", "x"));
}

TEST(MachineEventsTest, LinesOfConcurrentWritersNeverInterleave) {
  ResetRunState();
  testing::TempFolder machine("zentrel-machine");
  // Every line is the same, so the order of the writers does not matter. 4 threads with 200 lines
  // each give 800 lines of 201 bytes, 160,800 in all; a torn line would put a line feed off its
  // place in that grid.
  const std::string line(200, 'x');
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) AppendMachineEvent(machine.path(), line);
    });
  }
  for (auto& writer : writers) writer.join();
  const std::string text = testing::ReadTextFile(machine / "events.log");
  EXPECT_EQ(text.size(), 800 * (line.size() + 1));
  size_t at = 0;
  // Stops at the first mismatch, as every later line would be shifted too.
  for (int i = 0; i < 800; ++i, at += line.size() + 1) ASSERT_EQ(text.compare(at, line.size() + 1, line + "\n"), 0);
}

}  // namespace
}  // namespace zentrel::platform
