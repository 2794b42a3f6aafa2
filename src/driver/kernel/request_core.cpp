#include "driver/kernel/request_core.h"

#include "driver/kernel/byte_runs.h"

namespace zentrel::kernel {
namespace {

constexpr const char* kMachineIni = "machine.ini";
constexpr const char* kEventsLog = "events.log";
constexpr uint64_t kMachineIniLimit = 1u << 20;
// A GetChipData request with this Mode1 asks for the chip's name instead of its bytes.
constexpr uint8_t kModeChipName = 1;

bool IsNtCode(uint32_t code) {
  return code == kFirmwareCall || code == kReadRom || code == kProgramRom || code == kCheckSupport ||
         code == kReadChip || code == kRestoreRom;
}

const char* TitleOf(uint32_t code, const Record& request) {
  switch (code) {
    case kFirmwareCall: return FirmwareCallTitle(request);
    case kReadRom: return "GetROMData";
    case kProgramRom: return "Program Flash ROM";
    case kCheckSupport: return "Check Support Zentrel";
    case kReadChip: return "GetChipData";
    case kRestoreRom: return "Restore Flash ROM";
    default: return "unknown";
  }
}

void RequestLine(FixedLine* line, const char* title, uint32_t status, uint8_t ah) {
  line->Add("request title=").Add(title).Add(" status=").Hex(status).Add(" ah=").Hex(ah);
}

}  // namespace

bool LentBuffers::Add(uint32_t address, uint32_t length, uint8_t* bytes) {
  if (count_ == kMost || address == 0 || bytes == nullptr || uint64_t{address} + length > 0x100000000ull) return false;
  address_[count_] = address;
  length_[count_] = length;
  bytes_[count_] = bytes;
  ++count_;
  return true;
}

uint8_t* LentBuffers::Resolve(uint32_t address, uint32_t length) const {
  if (address == 0) return nullptr;
  for (uint32_t i = 0; i < count_; ++i) {
    if (address < address_[i]) continue;
    const uint64_t offset = uint64_t{address} - address_[i];
    // In 64 bits: offset + length cannot wrap.
    if (offset > length_[i] || length > length_[i] - offset) continue;
    return bytes_[i] + offset;
  }
  return nullptr;
}

void ServedRanges::Note(uint32_t offset, const uint8_t* bytes, uint32_t length) {
  // A newer read of a range, or of one covering it, is what the caller holds now.
  const uint64_t end = uint64_t{offset} + length;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    const Range& range = ranges_[i];
    if (range.offset >= offset && uint64_t{range.offset} + range.length <= end) continue;
    ranges_[kept++] = range;
  }
  count_ = kept;
  if (count_ == kMost) {
    for (uint32_t i = 1; i < count_; ++i) ranges_[i - 1] = ranges_[i];
    --count_;
  }
  ranges_[count_++] = Range{offset, length, DigestOf(bytes, length)};
}

bool ServedRanges::StillHeldBy(const uint8_t* rom, uint32_t size) const {
  for (uint32_t i = 0; i < count_; ++i) {
    const Range& range = ranges_[i];
    if (range.offset > size || range.length > size - range.offset) return false;
    if (!SameDigest(DigestOf(rom + range.offset, range.length), range.digest)) return false;
  }
  return true;
}

void RequestCore::AddRomPath(FixedLine* line) const { line->Add(files_->folderText).Add(description_.romFile); }

void RequestCore::Log(const FixedLine& line) {
  // One event, one line: a line end inside becomes a blank.
  FixedLine record;
  for (uint32_t i = 0; i < line.Length(); ++i) {
    const char c = line.Text()[i];
    record.Add(c == '\n' || c == '\r' ? " " : &c, 1);
  }
  record.Add("\n");
  files_->append(files_->context, kEventsLog, record.Text(), record.Length());
}

bool RequestCore::Start(const ZentrelMachineFiles* files, FixedLine* reason) {
  files_ = files;
  description_ = MachineDescription();
  uint64_t size = 0;
  const int ini = files->read(files->context, kMachineIni, 0, nullptr, 0, &size);
  if (ini == ZENTREL_FILE_OK && size <= kMachineIniLimit) {
    char* text = static_cast<char*>(Allocate(size + 1));
    if (text == nullptr) {
      reason->Add("no memory to read ").Add(files->folderText).Add(kMachineIni);
      return false;
    }
    uint64_t now = 0;
    const bool read = size == 0 || files->read(files->context, kMachineIni, 0, reinterpret_cast<uint8_t*>(text),
                                               static_cast<uint32_t>(size), &now) == ZENTREL_FILE_OK;
    if (read) ParseMachineDescription(text, static_cast<uint32_t>(size), &description_);
    Release(text);
    if (!read) {
      reason->Add(files->folderText).Add(kMachineIni).Add(" is not a regular file or cannot be read");
      return false;
    }
  } else if (ini != ZENTREL_FILE_MISSING) {
    reason->Add(files->folderText).Add(kMachineIni).Add(" is not a regular file or cannot be read");
    return false;
  }
  if (!description_.emulatedBackend) {
    reason->Add(files->folderText).Add(kMachineIni).Add(" names a flash chip (BACKEND), which the kernel driver does not reach");
    return false;
  }

  const uint64_t largest = uint64_t{kMaxRomBlocks} * kRomBlockSize;
  const int rom = files->read(files->context, description_.romFile, 0, nullptr, 0, &size);
  if (rom != ZENTREL_FILE_OK || size > largest) {
    reason->Add("the ROM file ");
    AddRomPath(reason);
    reason->Add(rom == ZENTREL_FILE_MISSING ? " does not exist" : " cannot be read or is larger than 65 blocks of 64 KiB");
    return false;
  }
  if (size == 0 || size % kRomBlockSize != 0) {
    AddRomPath(reason);
    reason->Add(": the ROM must hold 1 to 65 blocks of 64 KiB, not ").Decimal(size).Add(" bytes");
    return false;
  }
  const uint64_t top = uint64_t{1} << 32;
  const uint64_t physical = description_.hasPhysicalAddress ? description_.physicalAddress : top - size;
  if (physical + size > top) {
    AddRomPath(reason);
    reason->Add(": the ROM at PHYSICAL_ADDRESS would reach past 4 GiB");
    return false;
  }
  romSize_ = static_cast<uint32_t>(size);
  physicalAddress_ = static_cast<uint32_t>(physical);
  // The lock registers of a firmware hub lie 4 MiB below its memory window.
  lockBitBase_ = description_.hasLockBitBase ? description_.lockBitBase
                                             : static_cast<uint32_t>(physical - 0x400000 + 2);
  if (!description_.hasFlags) description_.flags = 0;
  return true;
}

bool RequestCore::Serve(uint32_t code, const uint8_t* in, uint32_t inSize, uint32_t outSize, const LentBuffers& lent,
                        Record* reply, uint32_t* error) {
  if (!IsNtCode(code) || in == nullptr || inSize != kRecordSize || outSize != kRecordSize) {
    *error = IsNtCode(code) ? kErrorInvalidParameter : kErrorInvalidFunction;
    FixedLine line;
    line.Add("request title=invalid code=").Hex(code).Add(" in=").Decimal(inSize).Add(" out=").Decimal(outSize);
    line.Add(" error=").Decimal(*error);
    Log(line);
    return false;
  }
  Record request;
  memcpy(request.bytes, in, kRecordSize);
  const char* title = TitleOf(code, request);
  if (const uint32_t fault = description_.FaultFor(title); fault != 0) {
    *error = fault;
    FixedLine line;
    line.Add("request title=").Add(title).Add(" error=").Decimal(fault);
    Log(line);
    return false;
  }
  switch (code) {
    case kFirmwareCall: *reply = FirmwareCall(request, lent, title); return true;
    case kReadRom: return ReadRom(request, lent, reply, error);
    case kProgramRom: return ProgramRom(request, lent, reply, error);
    case kCheckSupport: *reply = CheckSupport(request); return true;
    case kReadChip: *reply = ReadChip(request, lent); return true;
    default: *reply = RestoreRom(request, lent); return true;
  }
}

bool RequestCore::InRom(uint32_t physical, uint32_t length) const {
  if (physical < physicalAddress_) return false;
  const uint64_t offset = uint64_t{physical} - physicalAddress_;
  return offset <= romSize_ && length <= romSize_ - offset;
}

bool RequestCore::ReadRomBytes(uint32_t offset, uint32_t length, uint8_t* dest, FixedLine* reason) {
  if (offset > romSize_ || length > romSize_ - offset) {
    reason->Add("the range lies outside the ROM");
    return false;
  }
  // Another program may have replaced the file since: what it left is what the part
  // holds, as long as it is the same size.
  uint64_t size = 0;
  const int read = files_->read(files_->context, description_.romFile, offset, dest, length, &size);
  if (read != ZENTREL_FILE_MISSING && size != romSize_) {
    reason->Add("the ROM file ");
    AddRomPath(reason);
    reason->Add(" changed its size");
    return false;
  }
  if (read != ZENTREL_FILE_OK) {
    reason->Add("the ROM file ");
    AddRomPath(reason);
    reason->Add(read == ZENTREL_FILE_MISSING ? " no longer exists" : " cannot be read");
    return false;
  }
  return true;
}

bool RequestCore::WriteRomFile(const uint8_t* wanted, bool corrupt, uint32_t corruptAt, FixedLine* reason) {
  ZentrelFilePiece pieces[3];
  uint32_t count = 0;
  uint8_t inverted = 0;
  if (corrupt) {
    inverted = static_cast<uint8_t>(~wanted[corruptAt]);
    pieces[count++] = ZentrelFilePiece{wanted, corruptAt};
    pieces[count++] = ZentrelFilePiece{&inverted, 1};
    pieces[count++] = ZentrelFilePiece{wanted + corruptAt + 1, romSize_ - corruptAt - 1};
  } else {
    pieces[count++] = ZentrelFilePiece{wanted, romSize_};
  }
  if (files_->replace(files_->context, description_.romFile, pieces, count) == ZENTREL_FILE_OK) return true;
  reason->Add("the ROM file ");
  AddRomPath(reason);
  reason->Add(" could not be replaced");
  return false;
}

bool RequestCore::ReadRom(const Record& request, const LentBuffers& lent, Record* out, uint32_t* error) {
  (void)error;
  Record reply = request;
  Registers registers = RegistersOf(request);
  const uint32_t physical = request.Word(kPhysAddress);
  const uint32_t length = request.Word(kLength);
  uint8_t* destination = lent.Resolve(request.Word(kDestBuffer), length);
  FixedLine reason;
  if (destination == nullptr || !InRom(physical, length)) {
    registers.SetAh(kAhBadAddress);
    reply.SetWord(kStatus, kStatusNotSupported);
  } else if (!ReadRomBytes(physical - physicalAddress_, length, destination, &reason)) {
    FixedLine line;
    Log(line.Add("chip error=").Add(reason.Text()));
    registers.SetAh(kAhNotSupported);
    reply.SetWord(kStatus, kStatusNotSupported);
  } else {
    served_.Note(physical - physicalAddress_, destination, length);
    // Handed back unchanged with the programming request: where the ROM was read.
    registers.ebx = physical;
    registers.SetAh(kAhSuccess);
    reply.SetWord(kStatus, 0);
  }
  StoreRegisters(registers, &reply);
  FixedLine line;
  RequestLine(&line, "GetROMData", reply.Word(kStatus), reply.Ah());
  Log(line);
  *out = reply;
  return true;
}

Record RequestCore::CheckSupport(const Record& request) {
  Record reply = request;
  reply.SetWord(kStatus, description_.supported ? 0 : kStatusNotSupported);
  FixedLine line;
  RequestLine(&line, "Check Support Zentrel", reply.Word(kStatus), reply.Ah());
  Log(line);
  return reply;
}

// The whole part is the ROM file: the region starts at 0 and the emulated part has no
// name of its own.
Record RequestCore::ReadChip(const Record& request, const LentBuffers& lent) {
  Record reply = request;
  Registers registers = RegistersOf(request);
  const uint32_t length = request.Word(kLength);
  const uint32_t offset = request.Word(kPhysAddress);
  registers.ebx = romSize_;
  registers.ecx = 0;
  registers.edx = romSize_;
  uint8_t* destination = length == 0 ? nullptr : lent.Resolve(request.Word(kDestBuffer), length);
  bool done = false;
  if (request.bytes[kMode1] == kModeChipName) {
    done = destination != nullptr && romSize_ != 0;
    if (destination != nullptr) destination[0] = 0;
    registers.SetAh(done ? kAhSuccess : kAhBadAddress);
  } else {
    const bool inPart = offset <= romSize_ && length <= romSize_ - offset;
    FixedLine reason;
    if (romSize_ == 0 || !inPart || (length != 0 && destination == nullptr)) {
      registers.SetAh(kAhBadAddress);
    } else if (length != 0 && !ReadRomBytes(offset, length, destination, &reason)) {
      FixedLine line;
      Log(line.Add("chip error=").Add(reason.Text()));
      registers.SetAh(kAhNotSupported);
    } else {
      registers.SetAh(kAhSuccess);
      done = true;
    }
  }
  reply.SetWord(kStatus, done ? 0 : kStatusNotSupported);
  StoreRegisters(registers, &reply);
  FixedLine line;
  RequestLine(&line, "GetChipData", reply.Word(kStatus), reply.Ah());
  Log(line);
  return reply;
}

}  // namespace zentrel::kernel
