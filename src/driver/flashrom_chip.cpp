#include "driver/flashrom_chip.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "driver/flashrom_library.h"
#include "platform/files/file_stamp.h"
#include "platform/host/user.h"

namespace zentrel::driver {
namespace {

constexpr char kRegionName[] = "bios";
constexpr size_t kProbeLinesTold = 8;

// libflashrom reports through one process-wide callback: the lines of the operation
// under way are gathered here (requests are served one at a time).
class LogGather {
 public:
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
    if (programmerUp_) Library().programmerShutdown(programmer_);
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
};

std::unique_ptr<FlashromChip> FlashromChip::Open(const FlashromSettings& settings, FlashromLog log,
                                                 std::string* error) {
  std::unique_ptr<FlashromChip> chip(new FlashromChip());
  chip->log_ = std::move(log);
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
  // erased chip and write it out.
  const std::string& imagePath = plan.imagePath;
  std::optional<platform::FileStamp> imageStamp;
  if (plan.namesImage) {
    imageStamp = platform::StampOf(imagePath);
    if (!imageStamp) {
      *error = "the chip image " + imagePath + " does not exist or is no regular file";
      return nullptr;
    }
  }
  chip->probeName_ = settings.chip;
  // The chip itself is what two programs must not write at once: its image file when it
  // is one, else the machine folder that names it.
  chip->lockPath_ = imagePath.empty() ? settings.machineFolder : imagePath;

  auto session = std::make_unique<Session>(*chip, &chip->log_);
  if (!session->Open(error)) return nullptr;
  const size_t chipSize = Library().flashGetSize(session->Context());
  if (chipSize == 0 || chipSize > UINT32_MAX) {
    *error = "the chip reports a size of " + std::to_string(chipSize) + " bytes";
    return nullptr;
  }
  chip->chipSize_ = static_cast<uint32_t>(chipSize);
  std::string probeName;
  chip->name_ = FoundChipName(session->Log().Transcript(), &probeName);
  if (chip->probeName_.empty()) chip->probeName_ = probeName;
  if (imageStamp && static_cast<uint64_t>(imageStamp->size) != chipSize) {
    *error = "the chip image " + imagePath + " holds " + std::to_string(imageStamp->size) + " bytes, the chip " +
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

FlashromChip::~FlashromChip() = default;

void FlashromChip::LetGo() { held_.reset(); }

bool FlashromChip::Hold(std::string* error) {
  // A request starts from the chip as it is now, never from a session held since opening.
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

bool FlashromChip::ReadChip(Session& session, uint32_t offset, uint32_t length, uint8_t* chipImage,
                            std::string* error) {
  if (!session.Include(offset, length, error)) return false;
  if (Library().imageRead(session.Context(), chipImage, chipSize_) != 0) {
    *error = "the chip could not be read" + session.Reason();
    return false;
  }
  return true;
}

bool FlashromChip::Read(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) {
  if (offset > regionSize_ || length > regionSize_ - offset) {
    *error = "the range lies outside the chip's region";
    return false;
  }
  if (length == 0) return true;
  std::unique_ptr<Session> fresh;
  Session* session = Begin(&fresh, error);
  if (session == nullptr) return false;
  // Only the bytes asked for are read: a read-back in pieces reads the chip once.
  std::vector<uint8_t> chipImage(chipSize_, 0xFF);
  if (!ReadChip(*session, regionOffset_ + offset, length, chipImage.data(), error)) return false;
  std::memcpy(dest, chipImage.data() + regionOffset_ + offset, length);
  return true;
}

bool FlashromChip::ReadPart(uint8_t* dest, std::string* error) {
  std::unique_ptr<Session> fresh;
  Session* session = Begin(&fresh, error);
  if (session == nullptr) return false;
  return ReadChip(*session, 0, chipSize_, dest, error);
}

bool FlashromChip::Write(const uint8_t* wanted, const uint8_t* current, uint32_t offset, uint32_t length,
                         WriteKind kind, std::string* error) {
  if (wanted == nullptr || current == nullptr || offset > chipSize_ || length > chipSize_ - offset) {
    *error = "the range lies outside the chip";
    return false;
  }
  if (length == 0) return true;
  std::unique_ptr<Session> fresh;
  Session* session = Begin(&fresh, error);
  if (session == nullptr) return false;
  if (!session->Include(offset, length, error)) return false;
  // A machine's fault stores one byte inverted: the chip is given that byte.
  std::vector<uint8_t> corrupted;
  if (const std::optional<uint32_t> at = CorruptedByte(kind, offset, length)) {
    corrupted.assign(wanted, wanted + chipSize_);
    corrupted[*at] = static_cast<uint8_t>(~corrupted[*at]);
    wanted = corrupted.data();
  }
  // current is flashrom's reference: only the erase blocks that differ from it are
  // erased and written.
  const int result = Library().imageWrite(session->Context(), const_cast<uint8_t*>(wanted), chipSize_,
                                          const_cast<uint8_t*>(current));
  if (result == 0) return true;
  *error = "the chip could not be written (flashrom " + std::to_string(result) + ")" + session->Reason();
  return false;
}

bool FlashromChip::Lock(std::string* error) {
  bool busy = false;
  return lock_.TryLock(lockPath_, &busy, error);
}

}  // namespace zentrel::driver
