// The start-up probe: silent without its variable, one line and the end of the process
// with it.
#include "ui/pages/shown_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zentrel::ui {
namespace {

TEST(ShownProbeTest, WithTheVariableTheFirstPaintEndsTheRunWithALine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process reads the variable afresh
  EXPECT_EXIT(
      {
        ::setenv("ZENTREL_EXIT_WHEN_SHOWN", "1", 1);
        NoteMainWindowPainted();
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "zentrel: main window shown at [0-9]+\\.[0-9]+ s");
}

TEST(ShownProbeTest, WithoutTheVariableAPaintChangesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::unsetenv("ZENTREL_EXIT_WHEN_SHOWN");
        NoteMainWindowPainted();
        NoteMainWindowPainted();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace zentrel::ui
