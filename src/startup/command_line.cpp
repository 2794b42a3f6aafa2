#include "startup/command_line.h"

#include <cstring>

#include "records/run_options.h"
#include "records/run_state.h"

namespace zentrel {
namespace {

// One state per prefix of a switch that has been matched so far.
enum class State {
  Idle, AfterSlash, FileName,
  C, E, EN, F, FO, FOR, FORC, G,
  K, KA, KAL, KB, KBB, KD, KDM, KP, KPS,
  L, LD, LDC, LDCM, LDCMO,
  R, RE, REM, REMO, REMOT,
  S, SI, SIL, SILE, SILEN, W,
};

// The name's room: 259 characters and the terminator.
constexpr size_t kFileNameLimit = sizeof(RunOptionsRecord::fileName) - 1;

void SetOption(int32_t RunOptionsRecord::*field) {
  RunOptions.*field = 1;
  RunOptions.commandLineOptions = 1;
  if (ChoosesKeptData(field)) RunOptions.keepChoiceGiven = 1;
}

class Parser {
 public:
  // One argument, as the shell split it. The switches run across arguments as across
  // the blanks of one text; a file name is the rest of its own argument, case kept.
  void TakeArgument(const std::string& argument) {
    const char* c = argument.c_str();  // an argument ends at its first NUL, as argv does
    for (; *c; ++c) {
      if (state_ == State::FileName) {
        AppendToName(*c);
      } else {
        state_ = Next(UpperCase(*c));
      }
    }
    // A name never runs on into the next argument.
    if (state_ == State::FileName) state_ = State::Idle;
  }

  // The blank between two arguments.
  void TakeSeparator() {
    if (state_ != State::FileName) state_ = Next(' ');
  }

 private:
  State Next(char c) {
    switch (state_) {
      case State::Idle: return c == '/' ? State::AfterSlash : State::Idle;
      case State::AfterSlash: return AfterSlash(c);
      case State::FileName: return State::FileName;  // its characters go to AppendToName
      case State::C:
        if (c != 'D') return State::Idle;
        RunOptions.keepDmiData = 0;
        SetOption(&RunOptionsRecord::clearDmiData);
        return State::Idle;
      case State::E: return c == 'N' ? State::EN : State::Idle;
      case State::EN: return Finish(c == 'B', &RunOptionsRecord::executeFromNewBios);
      case State::F:
        if (c == 'O') return State::FO;
        return c == ':' ? State::FileName : State::Idle;
      case State::FO: return c == 'R' ? State::FOR : State::Idle;
      case State::FOR: return c == 'C' ? State::FORC : State::Idle;
      case State::FORC:
        // Everything up to the next 'E' is passed over.
        if (c != 'E') return State::FORC;
        RunOptions.force = 1;
        return State::Idle;
      case State::G:
        if (c == ' ') return State::AfterSlash;
        return Finish(c == 'O', &RunOptionsRecord::useBootCounter);
      case State::K:
        switch (c) {
          case 'A': return State::KA;
          case 'B': return State::KB;
          case 'D': return State::KD;
          case 'P': return State::KP;
          default: return State::Idle;
        }
      case State::KA: return c == 'L' ? State::KAL : State::Idle;
      case State::KAL: return Finish(c == 'L', &RunOptionsRecord::keepAll);
      case State::KB: return c == 'B' ? State::KBB : State::Idle;
      case State::KBB: return Finish(c == 'K', &RunOptionsRecord::keepBootBlock);
      case State::KD: return c == 'M' ? State::KDM : State::Idle;
      case State::KDM: return Finish(c == 'I', &RunOptionsRecord::keepDmiData);
      case State::KP: return c == 'S' ? State::KPS : State::Idle;
      case State::KPS: return Finish(c == 'W', &RunOptionsRecord::keepPassword);
      case State::L: return c == 'D' ? State::LD : State::Idle;
      case State::LD: return c == 'C' ? State::LDC : State::Idle;
      case State::LDC: return c == 'M' ? State::LDCM : State::Idle;
      case State::LDCM: return c == 'O' ? State::LDCMO : State::Idle;
      case State::LDCMO: return Finish(c == 'S', &RunOptionsRecord::loadDefaultCmos);
      case State::R: return c == 'E' ? State::RE : State::Idle;
      case State::RE:
        if (c == 'M') return State::REM;
        return Finish(c == 'B', &RunOptionsRecord::reboot);
      // /REMOT2 waits for each of its letters, passing over anything in between.
      case State::REM: return c == 'O' ? State::REMO : State::REM;
      case State::REMO: return c == 'T' ? State::REMOT : State::REMO;
      case State::REMOT:
        if (c != '2') return State::REMOT;
        RunOptions.remote = 1;
        return State::Idle;
      case State::S: return c == 'I' ? State::SI : State::Idle;
      case State::SI: return c == 'L' ? State::SIL : State::Idle;
      case State::SIL: return c == 'E' ? State::SILE : State::Idle;
      case State::SILE: return c == 'N' ? State::SILEN : State::Idle;
      case State::SILEN:
        if (c == 'T') RunOptions.silent = 1;
        return State::Idle;
      case State::W:
        if (c != 'B') return State::Idle;
        RunOptions.keepBootBlock = 0;
        SetOption(&RunOptionsRecord::writeBootBlock);
        return State::Idle;
    }
    return State::Idle;
  }

  static State Finish(bool matched, int32_t RunOptionsRecord::*field) {
    if (matched) SetOption(field);
    return State::Idle;
  }

  static State AfterSlash(char c) {
    switch (c) {
      case '?': RunOptions.helpRequested = 1; return State::AfterSlash;
      case 'C': return State::C;
      case 'E': return State::E;
      case 'F': return State::F;
      case 'G': return State::G;
      case 'K': return State::K;
      case 'L': return State::L;
      case 'R': return State::R;
      case 'S': return State::S;
      case 'W': return State::W;
      default: return State::AfterSlash;  // '/', blanks and anything else are skipped
    }
  }

  void AppendToName(char c) {
    // Past the field's room the name cannot be kept whole: it is marked as cut, so
    // that no shorter name that happens to exist is opened in its place.
    if (fileNameLength_ >= kFileNameLimit) {
      RunOptions.fileNameCut = 1;
      return;
    }
    // Both are folder separators on Linux: the name is then taken as written.
    if (c == '\\' || c == '/') RunOptions.fileNameRelative = 0;
    RunOptions.fileName[fileNameLength_++] = c;
    RunOptions.fileName[fileNameLength_] = '\0';
    RunOptions.autoFlash = 1;
    RunOptions.fileNameGiven = 1;
    RunOptions.commandLineOptions = 1;
  }

  static char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

  State state_ = State::Idle;
  // Appends continue whatever name the field already holds.
  size_t fileNameLength_ = strnlen(RunOptions.fileName, kFileNameLimit);
};

}  // namespace

void ParseCommandLine(const std::vector<std::string>& arguments) {
  Parser parser;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) parser.TakeSeparator();
    parser.TakeArgument(arguments[i]);
  }
}

std::vector<std::string> ArgumentsOf(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; argv && i < argc; ++i) {
    if (argv[i]) arguments.emplace_back(argv[i]);
  }
  return arguments;
}

}  // namespace zentrel
