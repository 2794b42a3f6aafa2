// Twenty starts of the real program at once on one system root: the instance lock lets
// exactly one of them update, every other one ends as a second instance, and the files
// they all share (the ROM, registry.reg, setting.ini, the service records) are whole.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "records/run_state.h"
#include "platform/win32api/registry_store.h"
#include "platform/device/service_database.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

constexpr int kStarts = 20;
constexpr int kSecondInstanceStatus = 128;
// The winner holds the lock through a programming run this long, far longer than the
// other starts take to find it held.
constexpr char kProgramMs[] = "6000";
constexpr uint32_t kBootRuns = 25;
constexpr char kAppKey[] = "HKEY_CURRENT_USER\\Software\\Corvane\\update";
constexpr char kSettings[] =
    "[KEEP_DATA]\r\nKEEPDMIDATA=1\r\nKEEPBOOTBLOCK=1\r\n\r\n[VERIFY_FUNCTION]\r\nVERIFYSIZE=1\r\n";

std::string SeededRegistry() {
  platform::RegistryDocument document;
  document.keys.push_back({kAppKey,
                           {{"Boot", platform::RegistryValue::Kind::Dword, kBootRuns, {}},
                            {"Kept", platform::RegistryValue::Kind::String, 0, "a value no run touches"}}});
  document.keys.push_back({"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                           {{"Zentrel32", platform::RegistryValue::Kind::String, 0, "/opt/zentrel/zentrel"}}});
  return platform::FormatRegistry(document);
}

const platform::RegistryValue* ValueOf(const platform::RegistryDocument& document, const std::string& key,
                                       const std::string& name) {
  const platform::RegistryKey* found = document.FindKey(key);
  if (!found) return nullptr;
  for (const platform::RegistryValue& value : found->values) {
    if (value.name == name) return &value;
  }
  return nullptr;
}

int ProgramLines(const std::string& events) {
  int count = 0;
  size_t at = 0;
  const std::string text = "\n" + events;
  while ((at = text.find("\nprogram ", at)) != std::string::npos) {
    ++count;
    ++at;
  }
  return count;
}

class ConcurrentStartsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_F(ConcurrentStartsTest, ExactlyOneOfTwentyUpdatesAndTheSharedFilesStayWhole) {
  UpdateWorld world("corvane", {"--program-ms", kProgramMs});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  ASSERT_TRUE(world.WriteSettings(kSettings));
  const std::string registryPath = world.RootDir() + "/registry.reg";
  ASSERT_TRUE(testing::WriteTextFile(registryPath, SeededRegistry()));

  // /GO makes every start read and rewrite registry.reg before it tries the lock.
  std::vector<testing::ProcessResult> results(kStarts);
  std::latch ready(kStarts);
  std::vector<std::thread> starts;
  for (int i = 0; i < kStarts; ++i) {
    starts.emplace_back([&, i] {
      ready.arrive_and_wait();
      results[static_cast<size_t>(i)] = world.RunSilent({"/GO"});
    });
  }
  for (std::thread& start : starts) start.join();

  int updated = 0;
  int refused = 0;
  for (const testing::ProcessResult& result : results) {
    if (result.exitStatus == 0) ++updated;
    if (result.exitStatus == kSecondInstanceStatus) ++refused;
    EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == kSecondInstanceStatus) << Described(result);
  }
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(refused, kStarts - 1);

  // One programming request, and the ROM is the update it made.
  EXPECT_EQ(ProgramLines(world.Events()), 1) << world.Events();
  EXPECT_TRUE(world.Programmed()) << world.Events();
  EXPECT_TRUE(RomHoldsUpdate(world, Inspect("corvane", world.RomPath(), false), {"dmiArea"}, true));

  // registry.reg: a whole export, every value still there, the counter used up once by
  // every start: none spent a count another had spent too.
  const std::string registry = testing::ReadTextFile(registryPath);
  const platform::RegistryDocument document = platform::ParseRegistry(registry);
  EXPECT_EQ(platform::FormatRegistry(document), registry);
  const platform::RegistryValue* boot = ValueOf(document, kAppKey, "Boot");
  ASSERT_NE(boot, nullptr) << registry;
  EXPECT_EQ(boot->kind, platform::RegistryValue::Kind::Dword);
  EXPECT_EQ(boot->dword, kBootRuns - kStarts);
  const platform::RegistryValue* kept = ValueOf(document, kAppKey, "Kept");
  ASSERT_NE(kept, nullptr) << registry;
  EXPECT_EQ(kept->text, "a value no run touches");
  EXPECT_NE(ValueOf(document, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Zentrel32"),
            nullptr)
      << registry;

  // setting.ini is only read; the driver service is gone again.
  EXPECT_EQ(testing::ReadTextFile(world.ProgramDir() + "/setting.ini"), kSettings);
  const std::vector<platform::ServiceRecord> services =
      platform::ParseServiceRecords(testing::ReadTextFile(world.RootDir() + "/services.ini"));
  EXPECT_TRUE(services.empty()) << platform::FormatServiceRecords(services);
}

}  // namespace
}  // namespace zentrel::e2e
