// One table of driver requests and the answers the driver contract asks for, run
// against every driver that serves "\\.\flash": the Linux module, the kernel driver's
// request core on Linux, and the kernel driver itself under wine's driver host. A case
// is a machine folder (machine.ini and a pattern ROM), the requests sent in turn, and
// what the last one must answer: the call's result, the reply record, the bytes the
// driver left in the caller's buffers, the lines it appended to events.log and the ROM
// file afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "firmware/driver_records.h"
#include "platform/device/flash_codec.h"

namespace zentrel::request_table {

constexpr uint32_t kBlocks = 4;
constexpr uint32_t kRomSize = kBlocks * 0x10000;
constexpr uint32_t kPhysical = 0xFFFC0000;  // 4 GiB - kRomSize
constexpr uint32_t kModuleOffset = 0x1000;  // where PatternRom puts "T!FR"

// The caller's buffers live at these addresses, one a buffer, as the updater's
// 32-bit addresses would.
constexpr uint32_t BufferAddress(uint32_t index) { return 0x80000000u + index * 0x01000000u; }

// ROM bytes that differ at every offset and from one seed to the next, with "T!FR" at
// kModuleOffset.
std::vector<uint8_t> PatternRom(uint32_t blocks, uint8_t seed);

// One request as the caller sends it.
struct Sent {
  uint32_t code = 0;
  DriverRequest record;
  uint32_t inSize = sizeof(DriverRequest);
  uint32_t outSize = sizeof(DriverRequest);
  std::vector<std::vector<uint8_t>> buffers;  // buffer i at BufferAddress(i)
};

// GetROMData of [physical, physical + length) into a buffer of room bytes (buffer 0).
Sent ReadRomRequest(uint32_t physical, uint32_t length, uint32_t room);
// Programming as the updater asks for it: buffer 0 the image buffer (with "T!FR" at
// kModuleOffset), 1 the lock-bit table, 2 the parameter block naming them.
Sent ProgramRequest(uint32_t ecx, const std::vector<uint8_t>& image, uint32_t length = kRomSize);

struct Answered {
  bool succeeded = false;
  uint32_t error = 0;  // the call's error when it failed
  DriverRequest reply;
  std::vector<std::vector<uint8_t>> buffers;  // as the driver left them
};

// A driver that serves the table: started on a machine folder, stopped after the case.
class Runner {
 public:
  virtual ~Runner() = default;
  // False when the driver refuses the machine (a case may expect that).
  virtual bool Start(const std::string& folder) = 0;
  // Why the last Start failed, so that an unexpected refusal names its cause.
  virtual std::string StartError() const = 0;
  virtual Answered Send(const Sent& sent) = 0;
  virtual void Stop() = 0;
  // The folder as the driver names it in its reasons, with its trailing separator.
  virtual std::string FolderText(const std::string& folder) const = 0;
};

// A buffer's bytes the answer must hold.
struct BufferBytes {
  uint32_t buffer;
  uint32_t offset;
  std::vector<uint8_t> bytes;
};

// What the ROM file holds after the case.
// Inverted: the ROM with its byte at 0x200 inverted; Replacement: the ROM another
// program wrote before the request (replaceRomFirst).
enum class RomAfter { Unchanged, Image, ImageBelowBootBlock, Inverted, Replacement };

struct Expected {
  bool succeeded = true;
  uint32_t error = 0;
  uint32_t status = 0;
  uint8_t ah = 0;
  // Reply record words by byte offset, beyond Status and AH.
  std::vector<std::pair<uint32_t, uint32_t>> words;
  std::vector<BufferBytes> buffers;
  // The lines the last request appended to events.log, in order; "{rom}" stands for the
  // ROM file's path as the driver names it.
  std::vector<std::string> events;
  RomAfter rom = RomAfter::Unchanged;
};

struct Case {
  const char* what;
  std::string ini;               // machine.ini
  bool starts = true;            // false: the driver refuses the machine
  std::vector<Sent> before;      // sent first, their answers not judged
  Sent sent;                     // the request judged
  Expected expected;
  // Before the request judged, rom.bin is replaced by PatternRom(kBlocks, 3).
  bool replaceRomFirst = false;
};

// Every case of the table.
const std::vector<Case>& Table();

// Writes machine.ini and rom.bin (PatternRom(kBlocks, 1)) into folder, replacing what
// was there.
void WriteMachine(const std::string& folder, const std::string& ini);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
std::vector<std::string> ReadLines(const std::string& path);

// Runs one case against a runner in a fresh folder and checks its answer; the answer,
// the events lines it appended and the ROM file after it, for comparing drivers.
struct Outcome {
  bool started = false;
  Answered answered;
  std::vector<std::string> events;
  std::vector<uint8_t> rom;
};
Outcome RunCase(const Case& c, Runner& runner, const std::string& folder);

// The frame of the flash codec a request travels in, and the answer read back from a
// reply frame (false when the frame is not a reply to it).
std::vector<uint8_t> FrameOf(const Sent& sent);
bool AnswerOf(const Sent& sent, const std::vector<uint8_t>& frame, Answered* answered);

}  // namespace zentrel::request_table
