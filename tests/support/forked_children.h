// Work done in forked copies of the test process: several at once that must all
// succeed, or one that does its work, reports, and then hangs until it is killed, as a
// crashed earlier run would leave its locks and services behind.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>

namespace zentrel::testing {

// Forks `count` children that run work(index) at the same time and waits for all of
// them; a failure names every child that did not end with success.
::testing::AssertionResult AllChildrenSucceed(int count, const std::function<bool(int index)>& work);

// A child that runs work(hang) once. work does what the test needs and ends with
// hang(answer): that tells the parent the answer and waits, still inside work, until
// the child is killed, so that everything work holds stays held as a crashed process
// would leave it.
class HangingChild {
 public:
  using Hang = std::function<void(bool answer)>;

  explicit HangingChild(const std::function<void(const Hang& hang)>& work);
  ~HangingChild();
  HangingChild(const HangingChild&) = delete;
  HangingChild& operator=(const HangingChild&) = delete;

  // The child was made and came to hang(); a work that returns instead reports nothing.
  bool Reported() const { return reported_; }
  // The answer work gave.
  bool Succeeded() const { return succeeded_; }
  // SIGKILL, then waits for the end; true once the child is gone.
  bool Kill();

 private:
  pid_t child_ = -1;
  bool reported_ = false;
  bool succeeded_ = false;
};

}  // namespace zentrel::testing
