// The lines the terminal host reads. From a descriptor (the program's standard input)
// a line is read a byte at a time with read(2): nothing is read ahead, so no buffer of
// the C library ever holds input the host did not take, and a secret line goes
// straight into locked memory that is wiped afterwards.
#pragma once

#include <iosfwd>
#include <string>

#include "platform/host/locked_bytes.h"

namespace zentrel::ui {

class TerminalInput {
 public:
  explicit TerminalInput(std::istream& in) : in_(&in) {}
  explicit TerminalInput(int fd) : fd_(fd) {}

  // One line without its line end (LF, or CR LF); false at the end of input before
  // any character.
  bool ReadLine(std::string* line);
  // The same into locked memory; what does not fit is read and dropped.
  bool ReadSecretLine(platform::LockedBytes* line);

 private:
  // One character; false at the end of input or on an error.
  bool ReadCharacter(char* c);

  std::istream* in_ = nullptr;
  int fd_ = -1;
};

}  // namespace zentrel::ui
