// The firmware's programming function (0x9616/1) and the restore of a backup, over the
// ROM file: every buffer the request names checked first, only a flash module whose
// "T!FR" tag is there run, the boot block kept unless ECX bit 0 asks for it. The whole
// ROM is read before the write and once after it; a write that left anything else
// than it should is undone there and then, and read back once more. Requests are
// served one at a time (the kernel glue holds its lock around each), so the part is
// this request's from the first step to the last.
#include "driver/kernel/byte_runs.h"
#include "driver/kernel/request_core.h"

namespace zentrel::kernel {

enum class Failure { None, Unchanged, Restored, Damaged };

namespace {

constexpr char kFlashModuleTag[4] = {'T', '!', 'F', 'R'};
constexpr uint32_t kProgramWriteBootBlock = 0x1;
constexpr uint32_t kParamsLength = 24;
constexpr uint32_t kTallyBlockSize = 0x1000;

const char* RomStateName(Failure failure) {
  switch (failure) {
    case Failure::Unchanged: return "unchanged";
    case Failure::Restored: return "restored";
    case Failure::Damaged: return "damaged";
    case Failure::None: break;
  }
  return "written";
}

// The difference gathered range by range, in rising offsets.
struct Gathered {
  Difference difference;
  bool counted = false;
  uint32_t lastBlock = 0;

  void Add(const uint8_t* actual, const uint8_t* expected, uint32_t start, uint32_t length) {
    uint32_t done = 0;
    while (done < length) {
      // Pieces never cross a tally block.
      const uint32_t at = start + done;
      const uint32_t room = kTallyBlockSize - at % kTallyBlockSize;
      const uint32_t piece = length - done < room ? length - done : room;
      const uint8_t* got = actual + at;
      const uint8_t* want = expected + done;
      if (memcmp(got, want, piece) != 0) {
        for (uint32_t i = 0; i < piece; ++i) {
          if (got[i] == want[i]) continue;
          if (!difference.Any()) difference.first = at + i;
          difference.last = at + i;
          ++difference.bytes;
        }
        const uint32_t block = at / kTallyBlockSize;
        if (!counted || lastBlock != block) ++difference.blocks;
        counted = true;
        lastBlock = block;
      }
      done += piece;
    }
  }
};

Difference Everything(uint32_t size) {
  Difference all;
  all.bytes = size;
  all.blocks = TallyBlocks(size);
  all.last = size - 1;
  return all;
}

}  // namespace

struct ProgramReport {
  bool carriedOut = true;  // false: refused an address (Status 0xFFFFFFFF)
  uint8_t ah = kAhSuccess;
  bool written = false;
  bool romChanged = false;  // refused before writing: the ROM no longer holds what was read
  Failure failure = Failure::None;
  bool measured = false;
  Difference changed;
  Difference left;
  FixedLine error;
};

uint32_t TallyBlocks(uint32_t size) { return (size + kTallyBlockSize - 1) / kTallyBlockSize; }

Difference DifferenceOf(const uint8_t* a, const uint8_t* b, uint32_t size) {
  Gathered gathered;
  gathered.Add(a, b, 0, size);
  return gathered.difference;
}

Difference DifferenceFromWrite(const uint8_t* actual, const uint8_t* before, const uint8_t* written, uint32_t offset,
                               uint32_t length, uint32_t size) {
  Gathered gathered;
  const uint32_t end = offset + length;
  gathered.Add(actual, before, 0, offset);
  gathered.Add(actual, written, offset, length);
  gathered.Add(actual, before + end, end, size - end);
  return gathered.difference;
}

// Writes wanted over the ROM, which holds current; current then holds what the ROM
// reads back. Where the ROM still differs from wanted (all of it when it cannot be
// read back), with the reason in *error.
Difference RequestCore::WriteBack(const uint8_t* wanted, uint8_t* current, FixedLine* error) {
  const Difference differs = DifferenceOf(wanted, current, romSize_);
  if (!differs.Any()) return differs;
  FixedLine writeError;
  const bool corrupt = description_.hasCorruptRestore && description_.corruptRestore < romSize_;
  const bool wrote = WriteRomFile(wanted, corrupt, description_.corruptRestore, &writeError);
  FixedLine readError;
  if (!ReadRomBytes(0, romSize_, current, &readError)) {
    if (!wrote) error->Add(writeError.Text()).Add("; ");
    error->Add(readError.Text());
    return Everything(romSize_);
  }
  if (!wrote) error->Add(writeError.Text());
  return DifferenceOf(current, wanted, romSize_);
}

bool RequestCore::ProgramRom(const Record& request, const LentBuffers& lent, Record* out, uint32_t* error) {
  Record reply = request;
  Registers registers = RegistersOf(request);
  if (!IsProgramFunction(registers)) {
    registers.SetAh(kAhNotSupported);
    reply.SetWord(kStatus, kStatusNotSupported);
  } else {
    const uint32_t ecx = request.Word(kEcx);
    const uint32_t length = request.Word(kLength);
    const uint32_t module = request.Word(kProgramModule);
    ProgramReport report;
    Program(request, lent, &report);
    FixedLine line;
    line.Add("program ecx=").Hex(ecx).Add(" length=").Decimal(length).Add(" ah=").Hex(report.ah);
    line.Add(" written=").Add(report.written ? "1" : "0").Add(" module=").Hex(module);
    if (report.romChanged) line.Add(" refused=rom-changed");
    // What the write changed, measured from the ROM as read before and after it.
    if (report.measured) {
      line.Add(" changed=").Decimal(report.changed.bytes).Add(" changed-blocks=").Decimal(report.changed.blocks);
      line.Add("/").Decimal(TallyBlocks(romSize_));
    }
    if (report.failure != Failure::None) line.Add(" rom=").Add(RomStateName(report.failure));
    if (report.failure == Failure::Damaged) line.Add(" differs=").Hex(report.left.first).Add("-").Hex(report.left.last);
    // The reason last: it is free text.
    if (report.error.Length() != 0) line.Add(" error=").Add(report.error.Text());
    Log(line);
    // Refused before writing (a ROM changed since it was read): a driver error, the
    // ROM untouched.
    if (report.romChanged) {
      *error = kErrorRevisionMismatch;
      FixedLine fault;
      Log(fault.Add("request title=Program Flash ROM error=").Decimal(*error));
      return false;
    }
    registers.SetAh(report.ah);
    // A ROM left damaged: where it differs from before.
    if (report.failure == Failure::Damaged) {
      registers.ebx = report.left.first;
      registers.edi = report.left.last;
    }
    reply.SetWord(kStatus, report.carriedOut ? 0 : kStatusNotSupported);
  }
  StoreRegisters(registers, &reply);
  FixedLine line;
  line.Add("request title=Program Flash ROM status=").Hex(reply.Word(kStatus)).Add(" ah=").Hex(reply.Ah());
  Log(line);
  *out = reply;
  return true;
}

void RequestCore::Program(const Record& request, const LentBuffers& lent, ProgramReport* report) {
  // A real part takes its time, whatever the outcome.
  if (description_.programMs != 0) files_->sleep(files_->context, description_.programMs);
  const uint32_t length = request.Word(kLength);
  const auto refuse = [report](uint8_t ah) {
    report->carriedOut = false;
    report->ah = ah;
  };
  const uint8_t* params = lent.Resolve(request.Word(kEsi), kParamsLength);
  if (params == nullptr || length == 0 || length > romSize_) return refuse(kAhBadAddress);
  const uint8_t* image = lent.Resolve(request.Word(kImageBuffer), length);
  const uint8_t* lockTable = lent.Resolve(request.Word(kLockTable), romSize_ / kRomBlockSize * 4);
  if (image == nullptr || lockTable == nullptr) return refuse(kAhBadAddress);
  // The firmware runs the flash program module it is pointed at; without its tag there
  // is nothing to run.
  const uint8_t* module = lent.Resolve(request.Word(kProgramModule), sizeof kFlashModuleTag);
  if (module == nullptr || memcmp(module, kFlashModuleTag, sizeof kFlashModuleTag) != 0) {
    report->ah = kAhNotSupported;
    return;
  }
  if (description_.programAh != kAhSuccess) {
    report->ah = description_.programAh;
    return;
  }
  const uint32_t bootBlock = romSize_ > kBootBlockSize ? romSize_ - kBootBlockSize : 0;
  const bool writeBootBlock = (request.Word(kEcx) & kProgramWriteBootBlock) != 0;
  const uint32_t written = writeBootBlock || length < bootBlock ? length : bootBlock;

  // One buffer holds the ROM as it was (what a failure is put back to); the other the
  // bytes the write should leave, then what the ROM holds after it.
  uint8_t* before = static_cast<uint8_t*>(Allocate(romSize_));
  uint8_t* now = static_cast<uint8_t*>(Allocate(romSize_));
  if (before == nullptr || now == nullptr) {
    report->failure = Failure::Unchanged;
    report->error.Add("no memory to hold the ROM");
  } else {
    WriteHeld(image, written, before, now, report);
  }
  Release(before);
  Release(now);
  if (report->romChanged) {
    report->ah = kAhWriteFailed;
    return;
  }
  switch (report->failure) {
    case Failure::None: report->written = true; break;
    case Failure::Unchanged: report->ah = kAhWriteFailed; break;
    case Failure::Restored: report->ah = kAhWriteRestored; break;
    case Failure::Damaged: report->ah = kAhWriteIncomplete; break;
  }
}

void RequestCore::WriteHeld(const uint8_t* image, uint32_t written, uint8_t* before, uint8_t* now, ProgramReport* report) {
  FixedLine error;
  if (!ReadRomBytes(0, romSize_, before, &error)) {
    report->failure = Failure::Unchanged;
    report->error.Add(error.Text());
    return;
  }
  // before is the one reference of this write: what was handed out to the caller must
  // still be there, and a failed write is put back to it.
  if (!served_.StillHeldBy(before, romSize_)) {
    report->romChanged = true;
    report->error.Add("the ROM no longer holds what was read from it");
    return;
  }
  memcpy(now, before, romSize_);
  memcpy(now, image, written);
  const bool corrupt = description_.hasCorruptWrite && description_.corruptWrite < written;
  const bool wrote = WriteRomFile(now, corrupt, description_.corruptWrite, &error);
  FixedLine readError;
  if (!ReadRomBytes(0, romSize_, now, &readError)) {
    report->failure = Failure::Damaged;
    if (!wrote) report->error.Add(error.Text()).Add("; ");
    report->error.Add("the part could not be read back: ").Add(readError.Text());
    report->left = Everything(romSize_);
    return;
  }
  report->measured = true;
  report->changed = DifferenceOf(now, before, romSize_);
  const Difference unexpected = DifferenceFromWrite(now, before, image, 0, written, romSize_);
  if (wrote && !unexpected.Any()) return;
  if (wrote) {
    error.Clear();
    error.Add("the part reads back other bytes than written from ").Hex(unexpected.first).Add(" to ");
    error.Hex(unexpected.last);
  }
  report->error.Add(error.Text());
  if (!report->changed.Any()) {
    report->failure = Failure::Unchanged;
    return;
  }
  FixedLine restoreError;
  report->left = WriteBack(before, now, &restoreError);
  report->failure = report->left.Any() ? Failure::Damaged : Failure::Restored;
  if (restoreError.Length() != 0) report->error.Add("; writing it back: ").Add(restoreError.Text());
}

// A backup written back over the ROM, by a request of its own.
Record RequestCore::RestoreRom(const Record& request, const LentBuffers& lent) {
  Record reply = request;
  Registers registers = RegistersOf(request);
  const uint32_t length = request.Word(kLength);
  const uint8_t* backup = length == 0 ? nullptr : lent.Resolve(request.Word(kImageBuffer), length);
  bool read = true;
  Difference differed;
  Difference left;
  FixedLine error;
  if (backup == nullptr || length != romSize_) {
    registers.SetAh(kAhBadAddress);
    reply.SetWord(kStatus, kStatusNotSupported);
  } else {
    reply.SetWord(kStatus, 0);
    uint8_t* current = static_cast<uint8_t*>(Allocate(romSize_));
    if (current == nullptr) {
      read = false;
      error.Add("no memory to hold the ROM");
    } else if (!ReadRomBytes(0, romSize_, current, &error)) {
      read = false;
    } else {
      differed = DifferenceOf(backup, current, romSize_);
      left = WriteBack(backup, current, &error);
    }
    Release(current);
    if (!read) {
      registers.SetAh(kAhWriteFailed);
    } else if (left.Any()) {
      registers.SetAh(kAhWriteIncomplete);
      registers.ebx = left.first;
      registers.edi = left.last;
    } else {
      registers.SetAh(kAhSuccess);
    }
  }
  FixedLine line;
  line.Add("restore length=").Decimal(length).Add(" ah=").Hex(registers.Ah()).Add(" differed=").Decimal(differed.bytes);
  if (left.Any()) line.Add(" differs=").Hex(left.first).Add("-").Hex(left.last);
  if (error.Length() != 0) line.Add(" error=").Add(error.Text());
  Log(line);
  StoreRegisters(registers, &reply);
  FixedLine request_line;
  request_line.Add("request title=Restore Flash ROM status=").Hex(reply.Word(kStatus)).Add(" ah=").Hex(reply.Ah());
  Log(request_line);
  return reply;
}

}  // namespace zentrel::kernel
