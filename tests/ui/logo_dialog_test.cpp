// The logo screen: its template, where it is placed, that it closes itself at its
// 2000 ms timer (on the test host's virtual clock) and that every paint draws the
// whole bitmap.
#include "ui/pages/logo_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "records/run_state.h"
#include "support/test_host.h"

namespace zentrel::ui {
namespace {

using std::chrono::milliseconds;

TEST(LogoDialogTest, Template) {
  const DialogTemplate& t = LogoDialogTemplate();
  EXPECT_EQ(t.id, 137u);
  EXPECT_EQ(t.caption, "");
  EXPECT_EQ(t.size, (Size{512, 380}));
  EXPECT_TRUE(t.controls.empty());
  EXPECT_EQ(t.style, style::kPopup | style::kBorder);
}

class LogoDialogRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    host.UseVirtualTime();
  }
  void TearDown() override { ResetRunState(); }
  TestHost host;
};

TEST_F(LogoDialogRunTest, ShowsCentredAndClosesItselfAfterTwoSeconds) {
  CLogoDlg logo;
  EXPECT_TRUE(logo.logoBitmap.IsEmpty());
  bool sawIt = false;
  host.WhenShown(137, [&](CWnd& window) {
    sawIt = true;
    Rect rect;
    window.GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 512);
    EXPECT_EQ(rect.Height(), 384);
    EXPECT_TRUE(window.IsCentred());
    EXPECT_TRUE(window.IsWindowVisible());
    // A timer of another id does not end it.
    window.SetTimer(7, 300);
  });
  EXPECT_EQ(logo.DoModal(), 0);
  EXPECT_TRUE(sawIt);
  EXPECT_EQ(host.VirtualTimeElapsed(), milliseconds(2000));
  EXPECT_FALSE(logo.IsWindow());
  ASSERT_FALSE(logo.logoBitmap.IsEmpty());
  EXPECT_EQ(logo.logoBitmap.Image()->width, 512);
  EXPECT_EQ(logo.logoBitmap.Image()->height, 384);
  EXPECT_EQ(host.StuckCount(), 0);
}

TEST_F(LogoDialogRunTest, EveryPaintDrawsTheWholeBitmap) {
  CLogoDlg logo;
  std::vector<RecordingDC> paints(2);
  host.WhenShown(137, [&](CWnd& window) {
    for (RecordingDC& dc : paints) PaintWindow(window, dc);  // shown, then uncovered
  });
  logo.DoModal();
  for (const RecordingDC& dc : paints) {
    ASSERT_EQ(dc.blits.size(), 1u);
    const RecordingDC::Blit& blit = dc.blits[0];
    EXPECT_EQ(blit.x, 0);
    EXPECT_EQ(blit.y, 0);
    EXPECT_EQ(blit.width, 512);
    EXPECT_EQ(blit.height, 384);
    EXPECT_EQ(blit.srcX, 0);
    EXPECT_EQ(blit.srcY, 0);
    EXPECT_EQ(blit.image, logo.logoBitmap.Image());
    ASSERT_NE(blit.image, nullptr);
  }
}

}  // namespace
}  // namespace zentrel::ui
