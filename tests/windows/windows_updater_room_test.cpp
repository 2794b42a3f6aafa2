// The Windows updater's size against the image buffer it travels in: the loader reads
// the ROM size plus the buffer's slack of the program file, and the program is the
// updater, its block's header and the image. An image one block longer than the ROM
// must still fit with room to spare; this fails with the sizes before the updater grows
// into that room.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "image/image_loading.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"
#include "tools/combine.h"
#include "update_world.h"

namespace zentrel {
namespace {

// The room the updater must leave beyond an image one block longer than the ROM.
constexpr uint64_t kMarginBytes = 64 * 1024;

TEST(UpdaterRoomTest, AnImageOneBlockLongerThanTheRomLeavesTheMargin) {
  e2e::UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  std::vector<uint8_t> image = testing::ReadFileBytes(world.NewImagePath());
  const uint64_t romSize = world.OriginalRom().size();
  ASSERT_EQ(romSize % tools::kRomBlockSize, 0u);
  image.insert(image.begin(), tools::kRomBlockSize, 0xFF);
  const std::string longer = world.ProgramDir() + "/longer.bin";
  std::filesystem::create_directories(world.ProgramDir());
  ASSERT_TRUE(testing::WriteTextFile(longer, std::string(image.begin(), image.end())));

  const std::string blocks = std::to_string(romSize / tools::kRomBlockSize);
  // zentrel-combine refuses a program the loader would cut, and says the sizes.
  ASSERT_TRUE(world.MakeProgram(std::nullopt, "update", longer, {"--rom-blocks", blocks}));
  const uint64_t program = std::filesystem::file_size(world.ProgramPath());
  const uint64_t updater = std::filesystem::file_size(testing::BinDir() + testing::ProgramFileName("zentrel"));
  const uint64_t readByLoader = romSize + kImageBufferSlack;
  ASSERT_LE(program, readByLoader);
  const uint64_t room = readByLoader - program;
  EXPECT_GE(room, kMarginBytes) << "the updater (" << updater << " bytes) leaves " << room
                                << " bytes beyond an image of " << image.size() << " bytes for a ROM of " << romSize
                                << " (the loader reads " << readByLoader << "); the margin is " << kMarginBytes;
  std::cout << "updater " << updater << " bytes, room beyond an image one block longer than the ROM " << room
            << " bytes (margin " << kMarginBytes << ")\n";
}

}  // namespace
}  // namespace zentrel
