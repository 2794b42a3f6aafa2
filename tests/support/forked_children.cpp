/*
 * Forks copies of the test process that run work in their own memory and hand back only an exit
 * status or one byte through a pipe. AllChildrenSucceed starts its children before it waits for
 * the first, so they overlap. HangingChild holds its constructor until the child reports or ends,
 * and keeps the process id for Kill, which the destructor calls too.
 */
#include "support/forked_children.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zentrel::testing {

::testing::AssertionResult AllChildrenSucceed(int count, const std::function<bool(int index)>& work) {
  std::vector<pid_t> children;
  std::string failures;
  for (int index = 0; index < count; ++index) {
    const pid_t child = ::fork();
    if (child < 0) {
      failures += " child " + std::to_string(index) + " could not be forked;";
      // The children already started are still waited for below, so none stays behind as a zombie.
      break;
    }
    // A child leaves through _exit: nothing of the test framework runs twice.
    if (child == 0) ::_exit(work(index) ? 0 : 1);
    children.push_back(child);
  }
  for (size_t index = 0; index < children.size(); ++index) {
    int status = 0;
    if (::waitpid(children[index], &status, 0) != children[index]) {
      failures += " child " + std::to_string(index) + " could not be waited for;";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      failures += " child " + std::to_string(index) + " failed;";
    }
  }
  if (failures.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "of " << count << " children:" << failures;
}

HangingChild::HangingChild(const std::function<void(const Hang& hang)>& work) {
  int report[2];
  if (::pipe(report) != 0) return;
  child_ = ::fork();
  if (child_ == 0) {
    ::close(report[0]);
    work([&](bool answer) {
      const char byte = answer ? '1' : '0';
      if (::write(report[1], &byte, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    });
    ::_exit(1);
  }
  ::close(report[1]);
  // The parent's write end is closed by now, so a child that ends without a report makes read
  // return 0 instead of blocking.
  char answer = 0;
  if (child_ > 0 && ::read(report[0], &answer, 1) == 1) {
    reported_ = true;
    succeeded_ = answer == '1';
  }
  ::close(report[0]);
}

HangingChild::~HangingChild() { Kill(); }

bool HangingChild::Kill() {
  // After a first Kill or a failed fork child_ is -1, and kill(-1, ...) would signal every process
  // the test may signal.
  if (child_ <= 0) return false;
  ::kill(child_, SIGKILL);
  const bool reaped = ::waitpid(child_, nullptr, 0) == child_;
  child_ = -1;
  return reaped;
}

}  // namespace zentrel::testing
