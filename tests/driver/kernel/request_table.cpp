#include "request_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zentrel::request_table {
namespace {

namespace codec = flash_codec;

constexpr uint32_t kBootBlockOffset = kRomSize - 0x10000;

std::vector<uint8_t> WithInverted(std::vector<uint8_t> bytes, uint32_t at) {
  bytes[at] = static_cast<uint8_t>(~bytes[at]);
  return bytes;
}

}  // namespace

std::vector<uint8_t> PatternRom(uint32_t blocks, uint8_t seed) {
  std::vector<uint8_t> rom(size_t{blocks} * 0x10000);
  for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>((i * 7) ^ (i >> 16) ^ (seed * 0x5B));
  if (rom.size() >= kModuleOffset + 4) std::copy_n("T!FR", 4, rom.begin() + kModuleOffset);
  return rom;
}

void WriteMachine(const std::string& folder, const std::string& ini) {
  std::filesystem::create_directories(folder);
  std::filesystem::remove(std::filesystem::path(folder) / "events.log");
  std::ofstream machineIni(std::filesystem::path(folder) / "machine.ini", std::ios::binary | std::ios::trunc);
  machineIni << ini;
  machineIni.close();
  const std::vector<uint8_t> rom = PatternRom(kBlocks, 1);
  std::ofstream romFile(std::filesystem::path(folder) / "rom.bin", std::ios::binary | std::ios::trunc);
  romFile.write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
  romFile.close();
  // A machine written short (a full temporary folder) is not the driver's fault.
  EXPECT_TRUE(machineIni && romFile) << "the machine in " << folder << " could not be written whole";
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::vector<uint8_t> FrameOf(const Sent& sent) {
  codec::Request request{};
  uint8_t record[sizeof(DriverRequest)];
  EncodeRecord(sent.record, record);
  request.code = sent.code;
  request.inSize = sent.inSize;
  request.outSize = sent.outSize;
  request.input = record;
  request.bufferCount = static_cast<uint32_t>(sent.buffers.size());
  for (uint32_t i = 0; i < request.bufferCount; ++i) {
    request.spans[i] = {BufferAddress(i), static_cast<uint32_t>(sent.buffers[i].size()), codec::Direction::InOut};
    request.bytes[i] = sent.buffers[i].data();
  }
  std::vector<uint8_t> frame(codec::RequestFrameSize(request));
  if (frame.empty() || codec::EncodeRequest(request, frame.data(), static_cast<uint32_t>(frame.size())) != frame.size()) {
    ADD_FAILURE() << "the request does not make a frame";
    frame.clear();
  }
  return frame;
}

bool AnswerOf(const Sent& sent, const std::vector<uint8_t>& frame, Answered* answered) {
  codec::Header header{};
  codec::Reply reply{};
  if (!codec::DecodeHeader(frame.data(), static_cast<uint32_t>(frame.size()), &header) ||
      header.kind != codec::Kind::Reply || header.bodyLength + codec::kHeaderSize != frame.size() ||
      !codec::DecodeReply(frame.data() + codec::kHeaderSize, header.bodyLength, &reply) ||
      reply.bufferCount != sent.buffers.size()) {
    return false;
  }
  answered->succeeded = reply.succeeded == 1;
  answered->error = reply.error;
  answered->buffers = sent.buffers;
  if (!answered->succeeded) return true;
  if (reply.bytesReturned != sizeof(DriverRequest)) return false;
  answered->reply = DecodeRecord<DriverRequest>(reply.output);
  for (uint32_t i = 0; i < reply.bufferCount; ++i) {
    if (reply.spans[i].length != sent.buffers[i].size()) return false;
    if (reply.bytes[i]) std::copy_n(reply.bytes[i], reply.spans[i].length, answered->buffers[i].begin());
  }
  return true;
}

Outcome RunCase(const Case& c, Runner& runner, const std::string& folder) {
  SCOPED_TRACE(c.what);
  Outcome outcome;
  WriteMachine(folder, c.ini);
  outcome.started = runner.Start(folder);
  EXPECT_EQ(outcome.started, c.starts) << "the driver's reason: " << runner.StartError();
  if (!outcome.started) return outcome;
  for (const Sent& sent : c.before) runner.Send(sent);
  // Another program's write since the driver served the ROM.
  if (c.replaceRomFirst) {
    const std::vector<uint8_t> other = PatternRom(kBlocks, 3);
    std::ofstream(std::filesystem::path(folder) / "rom.bin", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
  }
  const std::string eventsPath = (std::filesystem::path(folder) / "events.log").string();
  const size_t linesBefore = ReadLines(eventsPath).size();
  outcome.answered = runner.Send(c.sent);
  runner.Stop();

  const Expected& e = c.expected;
  const Answered& a = outcome.answered;
  EXPECT_EQ(a.succeeded, e.succeeded);
  if (!e.succeeded) {
    EXPECT_EQ(a.error, e.error);
  } else if (a.succeeded) {
    EXPECT_EQ(a.reply.Status, e.status);
    EXPECT_EQ(a.reply.Ah(), e.ah);
    uint8_t record[sizeof(DriverRequest)];
    EncodeRecord(a.reply, record);
    for (const auto& [offset, value] : e.words) {
      uint32_t word = 0;
      for (int i = 0; i < 4; ++i) word |= uint32_t{record[offset + i]} << (8 * i);
      EXPECT_EQ(word, value) << "the reply's word at offset " << offset;
    }
    for (const BufferBytes& expected : e.buffers) {
      const bool there = expected.buffer < a.buffers.size() &&
                         expected.offset + expected.bytes.size() <= a.buffers[expected.buffer].size();
      EXPECT_TRUE(there) << "no buffer " << expected.buffer << " of that length";
      if (!there) continue;
      const std::vector<uint8_t>& got = a.buffers[expected.buffer];
      EXPECT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(), got.begin() + expected.offset))
          << "buffer " << expected.buffer << " at offset " << expected.offset;
    }
  }
  const std::vector<std::string> lines = ReadLines(eventsPath);
  outcome.events.assign(lines.begin() + static_cast<std::ptrdiff_t>(std::min(linesBefore, lines.size())), lines.end());
  std::vector<std::string> wanted;
  const std::string rom = runner.FolderText(folder) + "rom.bin";
  for (std::string line : e.events) {
    if (const size_t at = line.find("{rom}"); at != std::string::npos) line.replace(at, 5, rom);
    wanted.push_back(line);
  }
  EXPECT_EQ(outcome.events, wanted);

  // A replacement leaves nothing of itself behind.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"events.log", "machine.ini", "rom.bin"}));

  outcome.rom = ReadFileBytes((std::filesystem::path(folder) / "rom.bin").string());
  std::vector<uint8_t> romAfter = PatternRom(kBlocks, 1);
  const std::vector<uint8_t> image = PatternRom(kBlocks, 2);
  switch (e.rom) {
    case RomAfter::Unchanged: break;
    case RomAfter::Image: romAfter = image; break;
    case RomAfter::ImageBelowBootBlock: std::copy(image.begin(), image.begin() + kBootBlockOffset, romAfter.begin()); break;
    case RomAfter::Inverted: romAfter = WithInverted(romAfter, 0x200); break;
    case RomAfter::Replacement: romAfter = PatternRom(kBlocks, 3); break;
  }
  EXPECT_TRUE(outcome.rom == romAfter) << "the ROM file after the request";
  return outcome;
}

}  // namespace zentrel::request_table
