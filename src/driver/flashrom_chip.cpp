#include "driver/flashrom_chip.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "driver/flashrom_library.h"
#include "platform/host/user.h"

namespace zentrel::driver {
namespace {

constexpr char kRegionName[] = "bios";
constexpr size_t kProbeLinesTold = 8;
// How long a read waits for another process's hold on the chip: long enough for a
// request refused or a part read under that hold, not for a whole programming run.
constexpr uint32_t kReadWaitMs = 10000;

// libflashrom reports through one process-wide callback: the lines of the operation
// under way are gathered here (requests are served one at a time).
class LogGather {
 public:
  // The callback finds its gatherer through current, so two must not overlap: the destructor of
  // either would leave the other without messages.
  explicit LogGather(FlashromLog* log) : log_(log) { current = this; }
  ~LogGather() {
    Flush();
    current = nullptr;
  }
  LogGather(const LogGather&) = delete;
  LogGather& operator=(const LogGather&) = delete;

  static int Callback(enum flashrom_log_level level, const char* format, va_list arguments) {
    if (current == nullptr || level > FLASHROM_MSG_DEBUG) return 0;
    if (level == FLASHROM_MSG_DEBUG && !current->keepDebug_) return 0;
    char text[1024];
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    if (length < 0) return 0;
    if (level == FLASHROM_MSG_DEBUG) current->debug_ += text;
    else current->Add(level, text);
    return length;
  }

  // The debug lines are kept only while asked for (a probe, a write's erase-block walk).
  void KeepDebug(bool keep) { keepDebug_ = keep; }
  std::string TakeDebug() { return std::exchange(debug_, std::string()); }

  // The last `most` lines of the kept debug text told as problems: what a chip that was
  // not found answered to its probe, which flashrom tells at no higher level.
  void ForwardDebug(size_t most) {
    std::vector<std::string> lines;
    const std::string text = TakeDebug();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const size_t first = text.find_first_not_of(" \t\r", start);
      if (first < end) lines.push_back(text.substr(first, end - first));
      start = end + 1;
    }
    for (size_t i = lines.size() > most ? lines.size() - most : 0; i < lines.size(); ++i) Problem(lines[i]);
  }

  // What flashrom said at information level and above, lines joined.
  const std::string& Transcript() const { return transcript_; }
  // The first error or warning line: where flashrom stopped ("... at address 0x3e0000",
  // "VERIFY FAILED at 0x..."), before its closing advice, for a request's own reason.
  const std::string& FirstProblem() const { return firstProblem_; }

 private:
  void Add(enum flashrom_log_level level, const char* text) {
    worst_ = std::min(worst_, level);
    for (const char* c = text; *c != '\0'; ++c) {
      if (*c == '\n') Flush();
      else pending_ += *c;
    }
  }
  void Flush() {
    if (pending_.empty()) return;
    transcript_ += pending_ + "\n";
    if (worst_ <= FLASHROM_MSG_WARN) Problem(pending_);
    pending_.clear();
    worst_ = FLASHROM_MSG_INFO;
  }

  void Problem(const std::string& line) {
    if (firstProblem_.empty()) firstProblem_ = line;
    if (log_ && *log_) (*log_)(line);
  }

  static inline LogGather* current = nullptr;
  FlashromLog* log_;
  std::string pending_;
  enum flashrom_log_level worst_ = FLASHROM_MSG_INFO;
  std::string transcript_;
  std::string firstProblem_;
  bool keepDebug_ = false;
  std::string debug_;
};

// The library's functions; only called once InitialiseLibrary() said they are there.
const FlashromFunctions& Library() { return *Flashrom(); }

bool InitialiseLibrary(std::string* error) {
  static const bool ready = [] {
    if (Flashrom() == nullptr) return false;
    Library().setLogCallback(&LogGather::Callback);
    return Library().init(1) == 0;
  }();
  if (!ready) {
    *error = Flashrom() == nullptr ? std::string(kFlashromLibrary) + " could not be loaded"
                                   : std::string("libflashrom did not initialise");
  }
  return ready;
}

// The chip's vendor and name from the probe's "Found VENDOR flash chip "NAME" ..." line.
std::string FoundChipName(const std::string& transcript, std::string* probeName) {
  // A line such as: Found V flash chip "N1" sets probeName to N1 and returns "V N1". If neither
  // verb leads to a complete match, the result is empty and probeName is left as it was.
  for (const char* verb : {"Found ", "Assuming "}) {
    const size_t start = transcript.find(verb);
    if (start == std::string::npos) continue;
    const size_t vendorStart = start + std::strlen(verb);
    const size_t marker = transcript.find(" flash chip \"", vendorStart);
    if (marker == std::string::npos) continue;
    const size_t nameStart = marker + std::strlen(" flash chip \"");
    const size_t nameEnd = transcript.find('"', nameStart);
    if (nameEnd == std::string::npos) continue;
    *probeName = transcript.substr(nameStart, nameEnd - nameStart);
    return transcript.substr(vendorStart, marker - vendorStart) + " " + *probeName;
  }
  return {};
}

}  // namespace

// One use of the chip: the programmer brought up, the chip probed, a layout of one
// region included; all of it taken down again at the end of the scope (the dummy
// programmer writes its image file then).
class FlashromChip::Session {
 public:
  Session(const FlashromChip& chip, FlashromLog* log) : chip_(chip), gather_(log) {}
  ~Session() {
    if (layout_ != nullptr) {
      Library().layoutSet(context_, nullptr);
      Library().layoutRelease(layout_);
    }
    if (context_ != nullptr) Library().flashRelease(context_);
    // The library may leave the handle unset (1.3 does): whether the programmer is up
    // is known only from the call's result.
    if (!programmerUp_) return;
    Library().programmerShutdown(programmer_);
    // What one start-up of the programmer did: on a real programmer each costs a probe,
    // and each byte read its time on the bus.
    if (chip_.sessions_) {
      chip_.sessions_("flashrom session read=" + std::to_string(read_) + " write=" + std::to_string(written_));
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Open(std::string* error) {
    if (!InitialiseLibrary(error)) return false;
    const char* parameters = chip_.programmerParameters_.empty() ? nullptr : chip_.programmerParameters_.c_str();
    programmerUp_ = Library().programmerInit(&programmer_, chip_.programmerName_.c_str(), parameters) == 0;
    if (!programmerUp_) {
      *error = "the programmer \"" + chip_.programmerName_ + "\" did not start" + Reason();
      return false;
    }
    const char* probe = chip_.probeName_.empty() ? nullptr : chip_.probeName_.c_str();
    // A named chip's probe is a few lines, worth telling when it finds nothing; every
    // chip's probe is a line each, too many.
    gather_.KeepDebug(probe != nullptr);
    const int found = Library().flashProbe(&context_, programmer_, probe);
    gather_.KeepDebug(false);
    if (found != 0 && probe != nullptr) gather_.ForwardDebug(kProbeLinesTold);
    gather_.TakeDebug();
    switch (found) {
      case 0: break;
      case 2: context_ = nullptr; *error = "no flash chip was found" + Reason(); return false;
      case 3: context_ = nullptr; *error = "several flash chips were found: name one with CHIP" + Reason(); return false;
      default: context_ = nullptr; *error = "the chip could not be probed" + Reason(); return false;
    }
    // The driver reads the whole chip back after a write itself (the bytes outside
    // what was written included): flashrom's own verification would read it twice.
    Library().flagSet(context_, FLASHROM_FLAG_VERIFY_AFTER_WRITE, false);
    Library().flagSet(context_, FLASHROM_FLAG_VERIFY_WHOLE_CHIP, false);
    return true;
  }

  // Only [offset, offset + length) of the chip is read, erased, written and verified.
  bool Include(uint32_t offset, uint32_t length, std::string* error) {
    if (layout_ != nullptr) {
      Library().layoutSet(context_, nullptr);
      Library().layoutRelease(layout_);
      layout_ = nullptr;
    }
    if (Library().layoutNew(&layout_) != 0 ||
        Library().layoutAddRegion(layout_, offset, uint64_t{offset} + length - 1, kRegionName) != 0 ||
        Library().layoutIncludeRegion(layout_, kRegionName) != 0) {
      *error = "no memory for flashrom's layout";
      return false;
    }
    Library().layoutSet(context_, layout_);
    return true;
  }

  flashrom_flashctx* Context() const { return context_; }
  void NoteRead(uint32_t length) { read_ += length; }
  void NoteWrite(uint32_t length) { written_ += length; }
  const LogGather& Log() const { return gather_; }
  LogGather& Log() { return gather_; }
  std::string Reason() const {
    return gather_.FirstProblem().empty() ? std::string() : ": " + gather_.FirstProblem();
  }

 private:
  const FlashromChip& chip_;
  LogGather gather_;
  flashrom_programmer* programmer_ = nullptr;
  bool programmerUp_ = false;
  flashrom_flashctx* context_ = nullptr;
  flashrom_layout* layout_ = nullptr;
  uint64_t read_ = 0;     // bytes of the chip read
  uint64_t written_ = 0;  // bytes of the chip a write was asked to cover
};

std::unique_ptr<FlashromChip> FlashromChip::Open(const FlashromSettings& settings, FlashromLog log,
                                                 FlashromLog sessions, std::string* error) {
  std::unique_ptr<FlashromChip> chip(new FlashromChip());
  chip->log_ = std::move(log);
  chip->sessions_ = std::move(sessions);
  ProgrammerPlan plan;
  if (!PlanProgrammer(settings.programmer, settings.machineFolder, &plan, error)) return nullptr;
  chip->programmerName_ = plan.name;
  chip->programmerParameters_ = plan.parameters;
  // This machine's own chip is its firmware: only an administrator may reach it.
  if (chip->programmerName_ == "internal" && !platform::IsAdministrator()) {
    *error = "the internal programmer needs an administrator";
    return nullptr;
  }
  // The dummy programmer's image must exist, for flashrom would otherwise emulate an
  // erased chip and write it out. It is opened here once, and flashrom is handed a path
  // to that opening: whatever its name names later, the chip is the file first opened.
  chip->folder_ = settings.heldFolder;
  std::optional<uint64_t> imageSize;
  if (plan.namesImage) {
    const platform::HeldFolder noFolder;
    if (!chip->image_.Open(chip->folder_ ? *chip->folder_ : noFolder, plan.imageName, error)) return nullptr;
    uint64_t size = 0;
    if (!chip->image_.Size(&size)) {
      *error = "the chip image " + chip->image_.Path() + " cannot be read";
      return nullptr;
    }
    imageSize = size;
    chip->programmerParameters_ = ParametersWithImage(plan, chip->image_.AccessPath());
  }
  chip->probeName_ = settings.chip;

  // The opening reads the chip (a dummy programmer takes its image in as it starts).
  if (!chip->LockForReading(error)) return nullptr;
  auto session = std::make_unique<Session>(*chip, &chip->log_);
  const bool opened = session->Open(error);
  chip->UnlockAfterReading();
  if (!opened) return nullptr;
  const size_t chipSize = Library().flashGetSize(session->Context());
  if (chipSize == 0 || chipSize > UINT32_MAX) {
    *error = "the chip reports a size of " + std::to_string(chipSize) + " bytes";
    return nullptr;
  }
  chip->chipSize_ = static_cast<uint32_t>(chipSize);
  std::string probeName;
  chip->name_ = FoundChipName(session->Log().Transcript(), &probeName);
  if (chip->probeName_.empty()) chip->probeName_ = probeName;
  if (imageSize && *imageSize != chipSize) {
    *error = "the chip image " + chip->image_.Path() + " holds " + std::to_string(*imageSize) + " bytes, the chip " +
             std::to_string(chipSize);
    return nullptr;
  }

  RegionPlace place;
  if (!PlaceRegion(settings, chipSize, &place, error)) return nullptr;
  chip->regionOffset_ = place.offset;
  chip->regionSize_ = place.size;
  // The driver's start-up reads the chip next (its layout): that read needs no second
  // programmer start and probe.
  chip->held_ = std::move(session);
  return chip;
}

FlashromChip::~FlashromChip() { DropReadAhead(); }

void FlashromChip::LetGo() {
  DropReadAhead();
  held_.reset();
  buffer_.reset();
}

bool FlashromChip::Hold(std::string* error) {
  // A request starts from the chip as it is now, never from a session held since opening.
  DropReadAhead();
  held_.reset();
  auto session = std::make_unique<Session>(*this, &log_);
  if (!session->Open(error)) return false;
  held_ = std::move(session);
  return true;
}

// The session of the next use: the one held (since opening or Hold), or a new one for
// this use alone. Only one session is up at a time: flashrom reports to one gatherer.
FlashromChip::Session* FlashromChip::Begin(std::unique_ptr<Session>* fresh, std::string* error) {
  if (held_) return held_.get();
  *fresh = std::make_unique<Session>(*this, &log_);
  if (!(*fresh)->Open(error)) return nullptr;
  return fresh->get();
}

uint8_t* FlashromChip::Buffer(std::string* error) {
  if (!buffer_) buffer_.reset(static_cast<uint8_t*>(std::calloc(chipSize_, 1)));
  if (!buffer_) *error = "no memory for a buffer of the chip's size";
  return buffer_.get();
}

bool FlashromChip::ReadChip(Session& session, uint32_t offset, uint32_t length, uint8_t* chipImage,
                            std::string* error) {
  if (!session.Include(offset, length, error)) return false;
  session.NoteRead(length);
  if (Library().imageRead(session.Context(), chipImage, chipSize_) != 0) {
    *error = "the chip could not be read" + session.Reason();
    return false;
  }
  return true;
}

bool FlashromChip::ReadAhead(uint32_t offset, uint32_t length, uint32_t end, uint8_t* dest, std::string* error) {
  if (ahead_ && offset == aheadStart_ && length <= aheadEnd_ - offset) {
    std::memcpy(dest, buffer_.get() + offset, length);
    aheadStart_ += length;
    if (aheadStart_ == aheadEnd_) DropReadAhead();
    return true;
  }
  DropReadAhead();
  if (!LockForReading(error)) return false;
  std::unique_ptr<Session> fresh;
  Session* session = Begin(&fresh, error);
  uint8_t* chipImage = session == nullptr ? nullptr : Buffer(error);
  const bool read = chipImage != nullptr && ReadChip(*session, offset, end - offset, chipImage, error);
  fresh.reset();
  if (read) std::memcpy(dest, chipImage + offset, length);
  if (read && offset + length < end) {
    // The rest waits for the next piece, the chip shared with other readers until then.
    ahead_ = true;
    aheadStart_ = offset + length;
    aheadEnd_ = end;
    aheadShared_ = !programming_;
    return true;
  }
  UnlockAfterReading();
  if (!held_) buffer_.reset();
  return read;
}

void FlashromChip::DropReadAhead() {
  if (!ahead_) return;
  ahead_ = false;
  aheadStart_ = aheadEnd_ = 0;
  if (aheadShared_) {
    image_.Unlock();
    if (folder_) folder_->Unlock();
  }
  aheadShared_ = false;
  if (!held_) buffer_.reset();
}

bool FlashromChip::Read(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) {
  if (offset > regionSize_ || length > regionSize_ - offset) {
    *error = "the range lies outside the chip's region";
    return false;
  }
  if (length == 0) return true;
  return ReadAhead(regionOffset_ + offset, length, regionOffset_ + regionSize_, dest, error);
}

bool FlashromChip::ReadPartRange(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) {
  if (offset > chipSize_ || length > chipSize_ - offset) {
    *error = "the range lies outside the chip";
    return false;
  }
  if (length == 0) return true;
  return ReadAhead(offset, length, chipSize_, dest, error);
}

bool FlashromChip::ReadPart(uint8_t* dest, std::string* error) {
  DropReadAhead();
  if (!LockForReading(error)) return false;
  std::unique_ptr<Session> fresh;
  Session* session = Begin(&fresh, error);
  const bool read = session != nullptr && ReadChip(*session, 0, chipSize_, dest, error);
  fresh.reset();
  UnlockAfterReading();
  return read;
}

bool FlashromChip::LockForReading(std::string* error) {
  foundBusy_ = false;
  if (programming_) return true;
  const bool locked = image_.IsOpen() ? image_.LockShared(kReadWaitMs, error)
                                      : !folder_ || folder_->LockShared(kReadWaitMs, error);
  foundBusy_ = !locked;
  return locked;
}

void FlashromChip::UnlockAfterReading() {
  if (programming_) return;
  image_.Unlock();
  if (folder_) folder_->Unlock();
}

bool FlashromChip::Write(const uint8_t* bytes, const uint8_t* current, uint32_t offset, uint32_t length,
                         WriteKind kind, std::string* error) {
  DropReadAhead();
  if (bytes == nullptr || offset > chipSize_ || length > chipSize_ - offset) {
    *error = "the range lies outside the chip";
    return false;
  }
  if (length == 0) return true;
  std::unique_ptr<Session> fresh;
  Session* session = Begin(&fresh, error);
  if (session == nullptr) return false;
  if (!session->Include(offset, length, error)) return false;
  // libflashrom takes the chip's image whole but reads it only where the layout
  // includes: the range alone is filled in (one byte of it inverted when the machine's
  // fault asks).
  uint8_t* image = Buffer(error);
  if (image == nullptr) return false;
  std::memcpy(image + offset, bytes, length);
  if (const std::optional<uint32_t> at = CorruptedByte(kind, offset, length)) {
    image[*at] = static_cast<uint8_t>(~image[*at]);
  }
  session->NoteWrite(length);
  // current is flashrom's reference: only the erase blocks that differ from it are
  // erased and written. Without one flashrom reads the range first.
  const int result = Library().imageWrite(session->Context(), image, chipSize_, const_cast<uint8_t*>(current));
  if (result == 0) return true;
  *error = "the chip could not be written (flashrom " + std::to_string(result) + ")" + session->Reason();
  return false;
}

bool FlashromChip::StillInPlace(std::string* error) {
  if (folder_ && !folder_->StillAtPath()) {
    *error = "the machine folder " + folder_->Path() + " is no longer the folder opened";
    return false;
  }
  if (image_.IsOpen() && !image_.StillAtPath()) {
    *error = "the chip image " + image_.Path() + " is no longer the file opened";
    return false;
  }
  return true;
}

// The chip itself is what two programs must not write at once: its image file when it
// is one, else the machine folder that names it.
bool FlashromChip::Lock(std::string* error) {
  DropReadAhead();
  bool busy = false;
  if (image_.IsOpen()) {
    programming_ = image_.TryLock(&busy, error);
  } else {
    programming_ = !folder_ || folder_->TryLock(&busy, error);
    folderLocked_ = programming_ && folder_;
  }
  return programming_;
}

void FlashromChip::Unlock() {
  DropReadAhead();
  image_.Unlock();
  if (folderLocked_) folder_->Unlock();
  folderLocked_ = false;
  programming_ = false;
}

}  // namespace zentrel::driver
