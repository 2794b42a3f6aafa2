// The box the real update program shows when its write failed, in the system's message
// box on the desktop: the restored words when the ROM was put back, the damaged words
// naming the backup when putting it back failed too; its caption and its text whole.
// With ZENTREL_SCREENSHOTS naming a folder, the damaged words' box is saved there as
// failure-box-win32.bmp (scripts/screenshots-windows makes a PNG of it).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/environment.h"
#include "screen_picture.h"
#include "update_world.h"
#include "ui/win32/win32_api.h"

namespace zentrel {
namespace {

using namespace std::chrono_literals;
using ui::win32test::Picture;

constexpr char kRestored[] = "The update failed. The previous BIOS was restored and verified.";
constexpr char kDamaged[] = "The BIOS chip now holds a damaged image. Do not restart or power off this computer.";

// A visible box of the system's with this caption, once it shows; null after 60 s (a
// hang guard, not a pace).
HWND WaitForBox(const char* caption) {
  for (auto waited = 0ms; waited < 60s; waited += 50ms) {
    HWND box = ::FindWindowA("#32770", caption);
    if (box && ::IsWindowVisible(box)) return box;
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

std::string TextOf(HWND window) {
  char text[4096] = {};
  ::GetWindowTextA(window, text, sizeof text);
  return text;
}

// The extent of `text` in a font as the system describes it.
SIZE Extent(const LOGFONTA& description, const std::string& text, UINT format, int width) {
  HDC dc = ::GetDC(nullptr);
  HFONT font = ::CreateFontIndirectA(&description);
  HGDIOBJ old = ::SelectObject(dc, font);
  RECT r{0, 0, width, 0};
  ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT | DT_NOPREFIX);
  ::SelectObject(dc, old);
  ::DeleteObject(font);
  ::ReleaseDC(nullptr, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

struct FailureCase {
  const char* name;
  std::vector<std::string> faults;  // zentrel-mkrom --set
  const char* words;
  bool backupNamed;
  const char* picture;  // saved as, or null
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FailureBoxTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureBoxTest, TheBoxShowsItsWholeCaptionAndItsWholeText) {
  const FailureCase& c = GetParam();
  e2e::UpdateWorld world("corvane", c.faults);
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(std::nullopt, "update.exe"));
  e2e::UpdateWorld::Launch launch;
  launch.environment = {{"ZENTREL_UI", ""}};  // the desktop decides: the window host
  testing::ProcessResult result;
  std::thread run([&] { result = world.Run(launch); });

  HWND confirm = WaitForBox("Zentrel Warning");
  if (confirm) ::PostMessageA(::GetDlgItem(confirm, IDOK), BM_CLICK, 0, 0);
  HWND box = confirm ? WaitForBox("Zentrel Error") : nullptr;
  std::string text;
  if (box) {
    text = TextOf(::GetDlgItem(box, 0xFFFF));
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    EXPECT_TRUE(::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    // The caption beside the close button, inside the frame.
    RECT frame{};
    ::GetWindowRect(box, &frame);
    const SIZE caption = Extent(metrics.lfCaptionFont, TextOf(box), DT_SINGLELINE, 0);
    const int room = (frame.right - frame.left) - ::GetSystemMetrics(SM_CXSIZE) - 2 * ::GetSystemMetrics(SM_CXFIXEDFRAME);
    EXPECT_LE(caption.cx, room) << "the caption \"" << TextOf(box) << "\" is cut";
    // Every line of the text within the text's own rectangle, as the box breaks it.
    RECT client{};
    ::GetClientRect(::GetDlgItem(box, 0xFFFF), &client);
    const SIZE needed = Extent(metrics.lfMessageFont, text, DT_WORDBREAK | DT_EXPANDTABS, client.right);
    EXPECT_LE(needed.cx, client.right) << "a line of the text is cut: " << text;
    EXPECT_LE(needed.cy, client.bottom) << "the text is cut at its end: " << text;
    const char* folder = platform::EnvironmentValue("ZENTREL_SCREENSHOTS");
    if (c.picture && folder && *folder) {
      const Picture picture = ui::win32test::TakePicture(box);
      EXPECT_TRUE(ui::win32test::Drawn(picture));
      EXPECT_TRUE(ui::win32test::SaveBitmap(picture, std::string(folder) + "\\" + c.picture + ".bmp"));
    }
    ::PostMessageA(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  }
  run.join();
  ASSERT_NE(confirm, nullptr) << "no update question showed";
  ASSERT_NE(box, nullptr) << "no failure box showed: " << result.standardOutput << result.standardError;
  EXPECT_EQ(text.find(c.words), 0u) << text;
  EXPECT_EQ(text.find("The backup is ") != std::string::npos, c.backupNamed) << text;
  EXPECT_EQ(text.find("zentrel --restore ") != std::string::npos, c.backupNamed) << text;
  EXPECT_EQ(result.exitStatus, 149) << result.standardOutput << result.standardError;
  EXPECT_EQ(world.Rom() == world.OriginalRom(), !c.backupNamed);
  EXPECT_FALSE(world.RestartRequested("")) << world.Events();
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FailureBoxTest,
    ::testing::Values(FailureCase{"Restored", {"--set", "FAULTS.CORRUPT_WRITE=0x1234"}, kRestored, false, nullptr},
                      FailureCase{"Damaged",
                                  {"--set", "FAULTS.CORRUPT_WRITE=0x1234", "--set", "FAULTS.CORRUPT_RESTORE=0x2345"},
                                  kDamaged, true, "failure-box-win32"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zentrel
