// The kernel driver's machine files (driver/kernel/machine_files.h) on Linux: the
// folder held open, its files reached with openat, a replacement written, flushed and
// renamed into place. It serves the kernel driver's request core in the Linux tests;
// what it spends of PROGRAM_MS is noted instead of slept, and every allocation is
// counted so that a test sees the core give back what it took.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/kernel/machine_files.h"

namespace zentrel::kernel_testing {

// The requests the frame service passed on to the core (its trace, which the kernel
// glue prints on the debugger's channel).
extern uint32_t tracedRequests;

class PosixMachineFiles {
 public:
  PosixMachineFiles();
  ~PosixMachineFiles();
  PosixMachineFiles(const PosixMachineFiles&) = delete;
  PosixMachineFiles& operator=(const PosixMachineFiles&) = delete;

  // The folder as a path with its trailing '/'; false when it cannot be opened.
  bool Open(const std::string& folder);
  void Close();
  const ZentrelMachineFiles* Files() const { return &files_; }

  std::vector<uint32_t> sleeps;
  int64_t outstanding = 0;  // allocations not given back
  // A replacement that fails on purpose when it returns false (a full disk).
  std::function<bool(const char* name)> allowReplace;

 private:
  ZentrelMachineFiles files_{};
  int folder_ = -1;
  std::string text_;
};

}  // namespace zentrel::kernel_testing
