// Every form the trusted-keys folder of the system root can take, through the real
// program: no folder or an empty one is no policy; a readable folder with a valid key
// takes only what that key signed; anything else (a link to nothing, a file, an
// unreadable folder, no valid key, and for root a folder or key that others may write)
// refuses every program and says which. A link to a folder is the one link taken.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "records/run_state.h"
#include "support/openssl_keys.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;
using testing::KeyFiles;

struct Keys {
  KeyFiles maker;
  KeyFiles other;
};

struct FolderCase {
  const char* name;
  // Lays out root/trusted-keys (and anything it points at) in the world's folder.
  std::function<void(const std::string& folder, const std::string& base, const Keys& keys)> layOut;
  bool signedByMaker;
  int status;
  const char* says;  // on standard error; empty: nothing asked
  bool administratorOnly = false;
  bool withoutReadOverride = false;
};

void KeyFolder(const std::string& folder, const Keys& keys) {
  fs::create_directories(folder);
  fs::copy_file(keys.maker.publicPem, folder + "/maker.pub");
}

void Garbage(const std::string& file) {
  ASSERT_TRUE(testing::WriteTextFile(file, "-----BEGIN PUBLIC KEY-----\nbm90IGEga2V5\n-----END PUBLIC KEY-----\n"));
}

class TrustedKeysForms : public ::testing::TestWithParam<FolderCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(TrustedKeysForms, DecideWhatFlashes) {
  const FolderCase& c = GetParam();
  if (c.administratorOnly && ::geteuid() != 0) GTEST_SKIP() << "the administrator's rules need the administrator";
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  Keys keys;
  ASSERT_TRUE(testing::MakeKeyFiles(world.ProgramDir(), "maker", testing::KeyKind::kEcdsaP256, &keys.maker));
  ASSERT_TRUE(testing::MakeKeyFiles(world.ProgramDir(), "other", testing::KeyKind::kEcdsaP256, &keys.other));
  std::vector<std::string> combine;
  if (c.signedByMaker) combine = {"--sign", keys.maker.privatePem};
  ASSERT_TRUE(world.MakeProgram(std::nullopt, "update", {}, combine));
  const std::string folder = world.RootDir() + "/trusted-keys";
  fs::create_directories(world.RootDir());
  c.layOut(folder, fs::path(world.RootDir()).parent_path().string(), keys);

  UpdateWorld::Launch launch;
  launch.arguments = {"/SILENT"};
  launch.environment["ZENTREL_DEBUG"] = "1";
  launch.withoutReadOverride = c.withoutReadOverride;
  const testing::ProcessResult result = world.Run(launch);
  if (c.withoutReadOverride && result.standardError.rfind("setpriv:", 0) == 0) {
    GTEST_SKIP() << "cannot drop the right to read any file here: " << result.standardError;
  }
  EXPECT_EQ(result.exitStatus, c.status) << Described(result);
  EXPECT_EQ(world.Programmed(), c.status == 0) << world.Events();
  if (c.status != 0) {
    EXPECT_FALSE(world.ProgramRequested()) << world.Events();
    EXPECT_TRUE(world.RomUnchanged());
  }
  if (*c.says) EXPECT_NE(result.standardError.find(c.says), std::string::npos) << Described(result);
  std::error_code ignored;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);  // so the world can go
}

const std::string kNoneTrusted = "No update program is trusted: the trusted keys folder ";

INSTANTIATE_TEST_SUITE_P(
    Cases, TrustedKeysForms,
    ::testing::Values(
        FolderCase{"NoFolderIsNoPolicy", [](auto&, auto&, auto&) {}, false, 0, ""},
        FolderCase{"AnEmptyFolderIsNoPolicy", [](auto& folder, auto&, auto&) { fs::create_directories(folder); },
                   false, 0, ""},
        FolderCase{"TheMakersKeyTakesWhatItSigned", [](auto& folder, auto&, auto& keys) { KeyFolder(folder, keys); },
                   true, 0, ""},
        FolderCase{"TheMakersKeyRefusesTheUnsigned",
                   [](auto& folder, auto&, auto& keys) { KeyFolder(folder, keys); }, false, 128,
                   "This update program is not signed by a trusted key"},
        FolderCase{"ALinkToNothingRefusesAll",
                   [](auto& folder, auto& base, auto&) { fs::create_directory_symlink(base + "/gone", folder); },
                   true, 128, "is a link to nothing"},
        FolderCase{"AFileHoldingTheKeyRefusesAll",
                   [](auto& folder, auto&, auto& keys) { fs::copy_file(keys.maker.publicPem, folder); }, true, 128,
                   "trusted-keys is not a folder"},
        FolderCase{"ALinkToAFileRefusesAll",
                   [](auto& folder, auto&, auto& keys) { fs::create_symlink(keys.maker.publicPem, folder); }, true,
                   128, "is a link to something that is not a folder"},
        FolderCase{"NoValidKeyRefusesAll",
                   [](auto& folder, auto&, auto&) {
                     fs::create_directories(folder);
                     Garbage(folder + "/maker.pub");
                     ASSERT_TRUE(testing::WriteTextFile(folder + "/README", "the keys go here\n"));
                   },
                   true, 128, "trusted-keys holds no valid public key"},
        FolderCase{"ANoteBesideTheKeyIsPassedOver",
                   [](auto& folder, auto&, auto& keys) {
                     KeyFolder(folder, keys);
                     Garbage(folder + "/broken.pub");
                   },
                   true, 0, ""},
        FolderCase{"AKeyReachedThroughALinkInsideIsNotRead",
                   [](auto& folder, auto&, auto& keys) {
                     fs::create_directories(folder);
                     fs::create_symlink(keys.maker.publicPem, folder + "/maker.pub");
                   },
                   true, 128, "holds no valid public key"},
        FolderCase{"ALinkToTheKeyFolderIsTaken",
                   [](auto& folder, auto& base, auto& keys) {
                     KeyFolder(base + "/keys", keys);
                     fs::create_directory_symlink(base + "/keys", folder);
                   },
                   true, 0, ""},
        FolderCase{"ALinkToTheKeyFolderRefusesTheUnsigned",
                   [](auto& folder, auto& base, auto& keys) {
                     KeyFolder(base + "/keys", keys);
                     fs::create_directory_symlink(base + "/keys", folder);
                   },
                   false, 128, "not signed by a trusted key"},
        FolderCase{"AnUnreadableFolderRefusesAll",
                   [](auto& folder, auto&, auto& keys) {
                     KeyFolder(folder, keys);
                     ::chmod(folder.c_str(), 0);
                   },
                   true, 128, "trusted-keys cannot be read (Permission denied)", true, true},
        FolderCase{"AFolderOthersMayWriteRefusesAll",
                   [](auto& folder, auto&, auto& keys) {
                     KeyFolder(folder, keys);
                     ::chmod(folder.c_str(), 0777);
                   },
                   true, 128, "trusted-keys is writable by users other than root", true},
        FolderCase{"AFolderOfAnotherUserRefusesAll",
                   [](auto& folder, auto&, auto& keys) {
                     KeyFolder(folder, keys);
                     ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
                   },
                   true, 128, "trusted-keys does not belong to root", true},
        FolderCase{"ALinkToAFolderOthersMayWriteRefusesAll",
                   [](auto& folder, auto& base, auto& keys) {
                     KeyFolder(base + "/keys", keys);
                     ::chmod((base + "/keys").c_str(), 0777);
                     fs::create_directory_symlink(base + "/keys", folder);
                   },
                   true, 128, "is a link to a folder that is writable by users other than root", true},
        FolderCase{"AKeyFileOthersMayWriteRefusesAll",
                   [](auto& folder, auto&, auto& keys) {
                     KeyFolder(folder, keys);
                     ::chmod((folder + "/maker.pub").c_str(), 0666);
                   },
                   true, 128, "maker.pub is writable by users other than root", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrel::e2e
