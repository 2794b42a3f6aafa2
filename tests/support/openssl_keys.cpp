/*
 * Makes key pairs and Ed25519 signatures by running the openssl command through RunProcess, and
 * hands back file names or bytes. Each output goes the same way: a stale file is removed, the
 * command runs, its exit status is checked, and then the new file is polled until it looks
 * complete. The first step that fails ends the call with its own assertion message.
 */
#include "support/openssl_keys.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "support/process_runner.h"
#include "support/temp_folder.h"

namespace zentrel::testing {
namespace {

// An absolute path, since RunProcess starts programs with execve, which does not search PATH.
constexpr const char* kOpenssl = "/usr/bin/openssl";

::testing::AssertionResult Openssl(const std::vector<std::string>& arguments) {
  ProcessOptions options;
  options.arguments = arguments;
  const ProcessResult made = RunProcess(kOpenssl, options);
  if (!made.exited || made.exitStatus != 0) {
    // arguments[0] is the openssl subcommand, so the list must not be empty.
    return ::testing::AssertionFailure() << "openssl " << arguments[0] << ": " << made.standardError << made.error;
  }
  return ::testing::AssertionSuccess();
}

// Wine starts a Linux program without a process to wait on: its exit is seen at once,
// while the program may still be writing. Its output is waited for until it is whole.
::testing::AssertionResult WaitUntilWritten(const std::string& path, const std::function<bool(const std::string&)>& whole) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // A file that is not there yet reads as empty text, so `whole` must cope with that and answer
  // false.
  while (!whole(ReadTextFile(path))) {
    if (std::chrono::steady_clock::now() > deadline) {
      return ::testing::AssertionFailure() << "openssl did not finish " << path;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ::testing::AssertionSuccess();
}

bool WholePem(const std::string& text) {
  // The size test comes first, so back() is not reached on empty text.
  return text.size() > 10 && text.find("-----END ") != std::string::npos && text.back() == '\n';
}

}  // namespace

::testing::AssertionResult MakeKeyFiles(const std::string& folder, const std::string& name, KeyKind kind,
                                        KeyFiles* keys) {
  keys->privatePem = folder + "/" + name + ".pem";
  keys->publicPem = folder + "/" + name + ".pub";
  const std::vector<std::string> make =
      kind == KeyKind::kEcdsaP256
          ? std::vector<std::string>{"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                                     keys->privatePem}
          : std::vector<std::string>{"genpkey", "-algorithm", "ed25519", "-out", keys->privatePem};
  // A leftover file of the same name would pass WholePem at once, before openssl had written the
  // new one.
  std::remove(keys->privatePem.c_str());
  std::remove(keys->publicPem.c_str());
  if (auto made = Openssl(make); !made) return made;
  // The private key must be whole before the next command reads it.
  if (auto written = WaitUntilWritten(keys->privatePem, WholePem); !written) return written;
  if (auto made = Openssl({"pkey", "-in", keys->privatePem, "-pubout", "-out", keys->publicPem}); !made) return made;
  return WaitUntilWritten(keys->publicPem, WholePem);
}

::testing::AssertionResult SignEd25519(const KeyFiles& keys, const std::vector<uint8_t>& message,
                                       std::vector<uint8_t>* signature) {
  const std::string in = keys.privatePem + ".message";
  const std::string out = keys.privatePem + ".signature";
  if (!WriteTextFile(in, std::string_view(reinterpret_cast<const char*>(message.data()), message.size()))) {
    return ::testing::AssertionFailure() << "cannot write " << in;
  }
  std::remove(out.c_str());
  if (auto made = Openssl({"pkeyutl", "-sign", "-rawin", "-inkey", keys.privatePem, "-in", in, "-out", out}); !made) {
    return made;
  }
  // A raw signature has no end marker, but an Ed25519 one is exactly 64 bytes long, so the size
  // tells when it is complete.
  if (auto written = WaitUntilWritten(out, [](const std::string& bytes) { return bytes.size() == 64; }); !written) {
    return written;
  }
  const std::string bytes = ReadTextFile(out);
  signature->assign(bytes.begin(), bytes.end());
  return ::testing::AssertionSuccess();
}

}  // namespace zentrel::testing
