// The kernel driver's frame service over any input, on a machine of one 64 KiB block:
// raw bytes as a frame, or a request built from the input (any code, record, sizes and
// buffers, with record fields pointed at the buffers or not). A reply never passes its
// room, answers the request's own buffers, and the core gives back all it took.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/kernel/frame_service.h"
#include "driver/kernel/posix_machine_files.h"
#include "platform/device/flash_codec.h"
#include "support/fuzz_check.h"
#include "support/fuzz_input.h"

namespace {

namespace codec = zentrel::flash_codec;

constexpr uint32_t kCodes[] = {0x222000, 0x222010, 0x222014, 0x222018, 0x22201C, 0x222020, 0x222004};
// Byte offsets of 32-bit fields in the 84-byte record; the last, 68, ends at 72, so a full record
// has room for each.
constexpr uint32_t kAddressFields[] = {20, 24, 44, 48, 56, 64, 68};  // Esi, Edi, PhysAddress, ImageBuffer, ...

// The machine is made on the first call and kept for the whole process, so all inputs share it and
// what one leaves behind reaches the next.
zentrel::kernel_testing::PosixMachineFiles* Machine() {
  static zentrel::kernel_testing::PosixMachineFiles* files = [] {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zentrel-kernel-frames-fuzz";
    std::filesystem::create_directories(folder);
    // The unnamed stream closes at the end of the statement, so the file is written out before
    // Open reads the folder; the ROM below is written the same way.
    std::ofstream(folder / "machine.ini") << "[MACHINE]\nROM_TYPE=fuzz\n[FIRMWARE]\nSETUP_PASSWORD_SHA256=00\n";
    std::vector<char> rom(0x10000, 0x5A);
    std::copy_n("T!FR", 4, rom.begin() + 0x1000);
    std::ofstream(folder / "rom.bin", std::ios::binary).write(rom.data(), static_cast<std::streamsize>(rom.size()));
    auto* machine = new zentrel::kernel_testing::PosixMachineFiles();
    char reason[256];
    uint32_t startMs = 0;
    if (!machine->Open(folder.string() + "/") || ZentrelStartMachine(machine->Files(), reason, sizeof reason, &startMs) != 1) {
      std::abort();
    }
    return machine;
  }();
  return files;
}

// A length of 0 means no reply and ends the checks. A raw frame comes with a null request, as
// there are then no known buffers to compare the answer with.
void CheckReply(const std::vector<uint8_t>& reply, uint32_t length, uint32_t room, const codec::Request* request) {
  FUZZ_CHECK(length <= room);
  if (length == 0) return;
  codec::Header header{};
  FUZZ_CHECK(codec::DecodeHeader(reply.data(), length, &header));
  FUZZ_CHECK(header.kind == codec::Kind::Reply && header.bodyLength + codec::kHeaderSize == length);
  codec::Reply answer{};
  FUZZ_CHECK(codec::DecodeReply(reply.data() + codec::kHeaderSize, header.bodyLength, &answer));
  if (request == nullptr) return;
  FUZZ_CHECK(answer.bufferCount == request->bufferCount);
  for (uint32_t i = 0; i < answer.bufferCount; ++i) {
    FUZZ_CHECK(answer.spans[i].address == request->spans[i].address && answer.spans[i].length == request->spans[i].length);
  }
  // 84 is the size of a whole record: a success must not return part of one.
  if (answer.succeeded) FUZZ_CHECK(answer.bytesReturned == 84);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zentrel::kernel_testing::PosixMachineFiles* machine = Machine();
  zentrel::fuzzing::FuzzInput input(data, size);
  const uint8_t mode = input.U8();
  const uint32_t room = input.U16() * 16u;
  std::vector<uint8_t> reply(room);
  if (mode & 1) {
    std::vector<uint8_t> frame = input.Rest();
    const uint32_t length = ZentrelServeFlashFrame(frame.data(), static_cast<uint32_t>(frame.size()), reply.data(), room);
    CheckReply(reply, length, room, nullptr);
  } else {
    codec::Request request{};
    request.code = kCodes[input.U8() % (sizeof kCodes / sizeof kCodes[0])];
    request.inSize = input.Bit() ? 84 : input.U8();
    request.outSize = input.Bit() ? 84 : input.U8();
    std::vector<uint8_t> record = input.Bytes(request.inSize);
    // Pads with zeros if the input ran short, so the record has exactly the size the request
    // states.
    record.resize(request.inSize);
    request.bufferCount = input.U8() % (codec::kMaxBuffers + 1);
    std::vector<std::vector<uint8_t>> buffers(request.bufferCount);
    for (uint32_t i = 0; i < request.bufferCount; ++i) {
      // Either 64 KiB, the size of the machine's ROM, or a little more, or else less than 8 KiB,
      // zero included.
      const uint32_t length = input.Bit() ? 0x10000u + input.U8() : input.U16() % 0x2000u;
      // Buffers start 16 MiB apart, far more than their longest length, so their address ranges
      // don't overlap: buffer 1 is at 0x81000000.
      const uint32_t address = 0x80000000u + i * 0x01000000u;
      request.spans[i] = {address, length, static_cast<codec::Direction>(1 + input.U8() % 3)};
      buffers[i] = input.Bytes(length);
      buffers[i].resize(length);
      request.bytes[i] = buffers[i].data();
      // Some record fields name a buffer, at an offset of the input's choosing.
      const uint8_t field = input.U8();
      if (record.size() >= 84 && field < sizeof kAddressFields / sizeof kAddressFields[0]) {
        // The + 1 lets the address fall just past the buffer's end and avoids a division by zero
        // for an empty buffer.
        const uint32_t at = address + input.U16() % (length + 1);
        // Lowest byte first: 0x81000010 is stored as 10 00 00 81.
        for (int b = 0; b < 4; ++b) record[kAddressFields[field] + b] = static_cast<uint8_t>(at >> (8 * b));
      }
    }
    request.input = record.data();
    std::vector<uint8_t> frame(codec::RequestFrameSize(request));
    // What the codec won't encode is no frame to serve, so the input ends here.
    if (frame.empty() || codec::EncodeRequest(request, frame.data(), static_cast<uint32_t>(frame.size())) != frame.size()) {
      return 0;
    }
    const uint32_t length = ZentrelServeFlashFrame(frame.data(), static_cast<uint32_t>(frame.size()), reply.data(), room);
    CheckReply(reply, length, room, &request);
  }
  // Checked after either mode; a leak would otherwise carry over into later inputs, as the machine
  // lives on.
  FUZZ_CHECK(machine->outstanding == 0);
  return 0;
}
