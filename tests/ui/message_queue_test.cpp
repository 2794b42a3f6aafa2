// The interface thread's message queue: order, filter windows, timers, key
// translation and waking an idle loop from another thread.
#include "ui/framework/message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "records/run_state.h"
#include "support/test_host.h"
#include "platform/win32api/message_box.h"
#include "ui/framework/framework.h"
#include "ui/framework/interface_thread.h"

namespace zentrel::ui {
namespace {

const DialogTemplate& RecorderTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.id = 900;
    d.caption = "Recorder";
    d.size = {100, 50};
    d.controls = {ctl::Make(ControlKind::PushButton, 10, "Go", Rect::FromXYWH(5, 5, 40, 14)),
                  ctl::Make(ControlKind::Edit, 11, "", Rect::FromXYWH(5, 25, 80, 14))};
    return d;
  }();
  return t;
}

// A modeless window that records every message its procedure sees.
class Recorder : public CDialog {
 public:
  explicit Recorder(CWnd* parent = nullptr) : CDialog(RecorderTemplate(), parent) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= WM_USER + 200 || message == WM_TIMER || message == WM_CHAR || message == WM_KEYDOWN ||
        message == WM_KEYUP)
      seen.push_back({message, wParam, lParam});
    return CDialog::WindowProc(message, wParam, lParam);
  }
  struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Seen> seen;
};

class MessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
  void TearDown() override { ResetRunState(); }
  void PumpAll(HWND filter = nullptr) {
    while (PumpOneMessage(filter)) {
    }
  }
  TestHost host;
};

TEST_F(MessageQueueTest, PostedMessagesArriveInOrder) {
  Recorder window;
  ASSERT_TRUE(window.Create());
  for (UINT i = 0; i < 5; ++i) EXPECT_TRUE(window.PostMessage(WM_USER + 200 + i, i, -static_cast<LPARAM>(i)));
  PumpAll();
  ASSERT_EQ(window.seen.size(), 5u);
  for (UINT i = 0; i < 5; ++i) {
    EXPECT_EQ(window.seen[i].message, WM_USER + 200 + i);
    EXPECT_EQ(window.seen[i].wParam, i);
    EXPECT_EQ(window.seen[i].lParam, -static_cast<LPARAM>(i));
  }
}

TEST_F(MessageQueueTest, PostingToAWindowThatDoesNotExistFails) {
  Recorder never;
  EXPECT_FALSE(never.PostMessage(WM_USER + 200));
  Recorder gone;
  ASSERT_TRUE(gone.Create());
  gone.PostMessage(WM_USER + 201);
  gone.DestroyWindow();
  // What was waiting for it went with it.
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, nullptr, PM_REMOVE));
  EXPECT_FALSE(gone.PostMessage(WM_USER + 202));
}

TEST_F(MessageQueueTest, AFilterWindowTakesOnlyItsOwnAndItsChildrensMessages) {
  Recorder main;
  Recorder other;
  ASSERT_TRUE(main.Create());
  ASSERT_TRUE(other.Create());
  CPropertySheet sheet;
  ASSERT_TRUE(sheet.Create(&main));
  other.PostMessage(WM_USER + 200);
  main.PostMessage(WM_USER + 201);
  sheet.PostMessage(PSM_GETCURRENTPAGEHWND);
  other.PostMessage(WM_USER + 202);

  MSG m;
  ASSERT_TRUE(PeekMessage(&m, &main, PM_REMOVE));
  EXPECT_EQ(m.hwnd, &main);
  EXPECT_EQ(m.message, WM_USER + 201);
  ASSERT_TRUE(PeekMessage(&m, &main, PM_REMOVE));  // the sheet is a child of main
  EXPECT_EQ(m.hwnd, &sheet);
  EXPECT_FALSE(PeekMessage(&m, &main, PM_REMOVE));
  // The other window's messages stayed, in order.
  ASSERT_TRUE(PeekMessage(&m, nullptr, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 200);
  PumpAll();
  ASSERT_EQ(other.seen.size(), 2u);
  EXPECT_EQ(other.seen[1].message, WM_USER + 202u);
}

TEST_F(MessageQueueTest, TimersFireAsWmTimerAfterPostedMessagesAndStopWhenKilled) {
  host.UseVirtualTime();
  Recorder window;
  ASSERT_TRUE(window.Create());
  window.SetTimer(111, 2000);
  window.PostMessage(WM_USER + 200);
  // Not due yet: only the posted message.
  PumpAll();
  ASSERT_EQ(window.seen.size(), 1u);
  // An idle loop waits for the timer; it fires with its id.
  RunMessageLoopUntil([&] { return window.seen.size() >= 3; });
  EXPECT_EQ(window.seen[1].message, WM_TIMER);
  EXPECT_EQ(window.seen[1].wParam, 111u);
  EXPECT_EQ(window.seen[2].message, WM_TIMER);
  EXPECT_EQ(host.VirtualTimeElapsed(), std::chrono::milliseconds(4000));
  EXPECT_TRUE(window.KillTimer(111));
  EXPECT_FALSE(ThisThreadQueue().NextTimerDue().has_value());
  EXPECT_FALSE(window.KillTimer(111));
}

TEST_F(MessageQueueTest, ATimerWaitsItsPeriodInRealTimeToo) {
  // Nothing else to do: the loop sleeps until the timer is due, then WM_TIMER comes.
  Recorder window;
  ASSERT_TRUE(window.Create());
  window.SetTimer(7, 20);
  const auto start = Clock::now();
  RunMessageLoopUntil([&] { return !window.seen.empty(); });
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(19));
  EXPECT_EQ(window.seen.at(0).message, WM_TIMER);
  EXPECT_EQ(host.StuckCount(), 0);
}

TEST_F(MessageQueueTest, AMessagePostedFromAnotherThreadWakesAnIdleLoop) {
  Recorder window;
  ASSERT_TRUE(window.Create());
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    window.PostMessage(WM_USER + 250, 42);
  });
  RunMessageLoopUntil([&] { return !window.seen.empty(); });
  poster.join();
  ASSERT_EQ(window.seen.size(), 1u);
  EXPECT_EQ(window.seen[0].wParam, 42u);
  EXPECT_EQ(host.StuckCount(), 0);
}

// A box asked for on another thread is answered through the interface thread's loop,
// which wakes for it, and the asking thread gets the answer.
TEST_F(MessageQueueTest, ABoxAskedForOnAnotherThreadShowsOnTheInterfaceThreadAndItsAnswerGoesBack) {
  Recorder window;
  ASSERT_TRUE(window.Create());
  host.AnswerNextBox(IDCANCEL);
  int answer = 0;
  std::thread worker([&] {
    answer = platform::MessageBoxA(nullptr, "Function not supported, Status: 0x86", "Write ROM", MB_OKCANCEL);
    window.PostMessage(WM_USER + 201);
  });
  RunMessageLoopUntil([&] { return !window.seen.empty(); });
  worker.join();
  ASSERT_EQ(host.Boxes().size(), 1u);
  EXPECT_EQ(host.Boxes()[0].caption, "Write ROM");
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(host.StuckCount(), 0);
}

// A host call made on another thread runs on the interface thread once it looks at
// its queue, and the calling thread gets the call's result.
TEST_F(MessageQueueTest, AHostCallFromAnotherThreadRunsWhenTheInterfaceThreadPeeks) {
  const std::thread::id interfaceThread = std::this_thread::get_id();
  std::atomic<bool> done{false};
  std::thread::id ranOn;
  Size screen{};
  std::thread worker([&] {
    screen = WithHost([&](Host& h) {
      ranOn = std::this_thread::get_id();
      return h.ScreenSize();
    });
    done = true;
  });
  // Nothing runs before the interface thread looks.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done);
  while (!done) {
    MSG m;
    PeekMessage(&m, nullptr, PM_NOREMOVE);
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_EQ(ranOn, interfaceThread);
  EXPECT_EQ(screen.cx, host.ScreenSize().cx);
}

TEST_F(MessageQueueTest, AnotherThreadHasAQueueOfItsOwn) {
  Recorder window;
  ASSERT_TRUE(window.Create());
  window.PostMessage(WM_USER + 200);
  bool sawOne = true;
  std::thread pump([&] {
    MSG m;
    sawOne = PeekMessage(&m, nullptr, PM_REMOVE);
  });
  pump.join();
  EXPECT_FALSE(sawOne);
  EXPECT_EQ(ThisThreadQueue().PendingCount(), 1u);
}

TEST_F(MessageQueueTest, TranslateTurnsAKeyIntoItsCharacterBeforeTheKeyUp) {
  Recorder window;
  ASSERT_TRUE(window.Create());
  CWnd* edit = window.GetDlgItem(11);
  ASSERT_NE(edit, nullptr);
  host_input::TypeText(*edit, "a7;");
  PumpAll();
  EXPECT_EQ(edit->GetWindowText(), "a7;");
  // Without translation no character comes.
  host_input::Key(*edit, 'B', 0x30, false, 'b');
  MSG m;
  while (PeekMessage(&m, nullptr, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(edit->GetWindowText(), "a7;");
}

TEST_F(MessageQueueTest, KeyMessagesCarryTheSetOneScanCodeInTheirKeyData) {
  Recorder window;
  ASSERT_TRUE(window.Create());
  host_input::TypeText(window, "Q");
  PumpAll();
  ASSERT_EQ(window.seen.size(), 3u);
  EXPECT_EQ(window.seen[0].message, WM_KEYDOWN);
  EXPECT_EQ(window.seen[0].wParam, static_cast<WPARAM>('Q'));
  EXPECT_EQ(KeyScanCode(window.seen[0].lParam), 0x10);
  EXPECT_EQ(window.seen[1].message, WM_CHAR);
  EXPECT_EQ(window.seen[1].wParam, static_cast<WPARAM>('Q'));
  EXPECT_EQ(KeyFlags(window.seen[1].lParam), 0x10u);
  EXPECT_EQ(window.seen[2].message, WM_KEYUP);
  EXPECT_EQ(KeyFlags(window.seen[2].lParam) & 0xC000u, 0xC000u);  // previous state, transition
}

}  // namespace
}  // namespace zentrel::ui
