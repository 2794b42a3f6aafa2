// The updater, the driver and the tools must never carry the image marker whole: a
// program that did would take its own code for an image block when it loads itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "image/marker_scan.h"

namespace zentrel {
namespace {

namespace fs = std::filesystem;

fs::path BinDir() {
  const char* dir = std::getenv("ZENTREL_BIN_DIR");
  return dir ? dir : ZENTREL_BIN_DIR;
}

// Put together at run time, so that this test's own code does not hold it either.
std::string WholeMarker() { return std::string(kMarkerFirstHalf) + kMarkerSecondHalf; }

bool HoldsWholeMarker(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return bytes.find(WholeMarker()) != std::string::npos;
}

std::vector<fs::path> ShippedBinaries() {
  std::vector<fs::path> files = {BinDir() / "zentrel", BinDir() / "flash.sys"};
  for (const auto& entry : fs::directory_iterator(BinDir())) {
    if (entry.path().filename().string().rfind("zentrel-", 0) == 0) files.push_back(entry.path());
  }
  return files;
}

TEST(MarkerHalves, NoShippedBinaryHoldsTheWholeMarker) {
  ResetRunState();
  for (const fs::path& file : ShippedBinaries()) {
    ASSERT_TRUE(fs::exists(file)) << file << " must be built";
    EXPECT_FALSE(HoldsWholeMarker(file)) << file;
  }
}

// The scan itself finds a marker where there is one.
TEST(MarkerHalves, ScanFindsAMarkerWhenThereIsOne) {
  ResetRunState();
  char pattern[] = "/tmp/zentrel-marker-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "with", std::ios::binary) << "code" << WholeMarker() << "\r\nimage";
  std::ofstream(dir / "halves", std::ios::binary) << "code" << kMarkerFirstHalf << "-" << kMarkerSecondHalf;
  EXPECT_TRUE(HoldsWholeMarker(dir / "with"));
  EXPECT_FALSE(HoldsWholeMarker(dir / "halves"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zentrel
