// The host's side of the framework: the modal loop waits in Qt's event loop and wakes
// for posts from other threads and for timers; the window's frame, keys and menu go
// to the framework; WM_PAINT paints on the widget; the notification icon, the sleep
// lock, the fonts and the display probe.
#include "ui/qt/qt_window_host.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QFontInfo>
#include <QContextMenuEvent>
#include <atomic>
#include <cstring>
#include <thread>

#include "qt_test_support.h"
#include "ui/framework/message_queue.h"
#include "ui/qt/dialog_font.h"
#include "ui/qt/display_probe.h"
#include "ui/qt/qt_host.h"

namespace zentrel::ui::qttest {
namespace {

// 16 is 0x10: the low four bits of a system command are reserved for the system, so an added
// command has to leave them clear.
constexpr UINT kAboutCommand = 16;
constexpr UINT kPing = WM_USER + 7;

// Built on first use and kept until the process ends, so it outlives the dialogs made from it.
const DialogTemplate& FrameTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.id = 904;
    d.caption = "Frame";
    d.size = {160, 60};
    // OK is the default button and Cancel has the id IDCANCEL; the tests of Return and Escape
    // depend on both.
    d.controls = {
        ctl::Make(ControlKind::DefaultButton, IDOK, "OK", Rect::FromXYWH(7, 40, 50, 14)),
        ctl::Make(ControlKind::PushButton, IDCANCEL, "Cancel", Rect::FromXYWH(70, 40, 50, 14)),
    };
    return d;
  }();
  return t;
}

// Counts what reaches it: pings, system commands, the callback of its icon.
class FrameDialog : public CDialog {
 public:
  // The handlers are mapped in the constructor, so they are in place before Create sends the
  // window its first message.
  FrameDialog() : CDialog(FrameTemplate()) {
    MapMessage(kPing, [this](WPARAM, LPARAM) {
      ++pings;
      return LRESULT{0};
    });
    MapMessage(WM_TIMER, [this](WPARAM id, LPARAM) {
      ++ticks;
      // Stops the timer at its first tick, so a test can expect exactly one.
      KillTimer(id);
      return LRESULT{0};
    });
    MapMessage(WM_SYSCOMMAND, [this](WPARAM command, LPARAM) {
      commands.push_back(static_cast<UINT>(command));
      // The command is only noted here and then goes on to the default handling.
      return Default();
    });
    MapMessage(kTrayIconMessage, [this](WPARAM, LPARAM mouse) {
      trayMessages.push_back(static_cast<UINT>(mouse));
      return LRESULT{0};
    });
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The entry is added while the window is being created, so it is in the system menu before a
    // test can open it.
    if (CMenu* menu = GetSystemMenu(FALSE)) {
      menu->AppendMenu(MF_SEPARATOR);
      menu->AppendMenu(MF_STRING, kAboutCommand, "&About Zentrel...");
    }
    return TRUE;
  }
  std::atomic<int> pings{0};
  int ticks = 0;
  std::vector<UINT> commands;
  std::vector<UINT> trayMessages;
};

class QtWindowHostTest : public QtHostTest {};

TEST_F(QtWindowHostTest, APostFromAnotherThreadWakesTheWaitingLoop) {
  FrameDialog window;
  ASSERT_TRUE(window.Create());
  std::thread poster;
  // The zero timer is queued before the loop starts, so the thread is made from inside the loop
  // and not ahead of it.
  QTimer::singleShot(0, [&] {
    // Posted from elsewhere once the loop is asleep in Qt's event loop.
    poster = std::thread([&] { window.PostMessage(kPing); });
  });
  RunMessageLoopUntil([&] { return window.pings.load() > 0; });
  // The ping can only have come from the thread, so the thread has been started by now and can be
  // joined.
  poster.join();
  EXPECT_EQ(window.pings.load(), 1);
}

// Counts the passes of the idle wait.
class CountingHost : public qt::QtHost {
 public:
  // Counts the call and then waits as the real host does, so the timing under test stays the same.
  void WaitForEvents(std::optional<std::chrono::steady_clock::time_point> deadline) override {
    ++waits;
    QtHost::WaitForEvents(deadline);
  }
  int waits = 0;
};

TEST_F(QtWindowHostTest, AnIdleLoopSleepsInsteadOfSpinning) {
  CountingHost counting;
  // Installed before the window is created, so window and loop both use the counting host. The
  // fixture's own host stays alive but idle meanwhile.
  SetHost(&counting);
  FrameDialog window;
  ASSERT_TRUE(window.Create());
  Pump();
  // Nothing happens for a while, then another thread posts: the loop slept through
  // it in a few passes (a spinning loop makes thousands).
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    window.PostMessage(kPing);
  });
  RunMessageLoopUntil([&] { return window.pings.load() > 0; });
  poster.join();
  // The fixture's host is put back before `counting` goes out of scope, so the framework is not
  // left with a pointer to a destroyed host.
  SetHost(host.get());
  EXPECT_EQ(window.pings.load(), 1);
  // The limit leaves room for a few stray wake-ups. A loop that polled every millisecond would
  // need about 200 passes for the 200 ms.
  EXPECT_LE(counting.waits, 5);
}

TEST_F(QtWindowHostTest, TheNextTimerEndsTheWait) {
  FrameDialog window;
  ASSERT_TRUE(window.Create());
  // Nothing is posted in this test, so only the timer's due time, 15 ms away, can end the wait.
  window.SetTimer(3, 15);
  RunMessageLoopUntil([&] { return window.ticks > 0; });
  EXPECT_EQ(window.ticks, 1);
}

TEST_F(QtWindowHostTest, ReturnAndEscapeAndTheCloseBoxEndAModalDialogAsTheDialogManagerDoes) {
  struct Case {
    const char* name;
    std::function<void(qt::DialogSurface&)> act;
    intptr_t result;
  };
  const Case cases[] = {
      {"Return", [](qt::DialogSurface& s) { QTest::keyClick(&s, Qt::Key_Return); }, IDOK},
      {"Escape", [](qt::DialogSurface& s) { QTest::keyClick(&s, Qt::Key_Escape); }, IDCANCEL},
      {"close box", [](qt::DialogSurface& s) { s.close(); }, IDCANCEL},
      {"Return on the focused Cancel", [](qt::DialogSurface& s) {
         // A focused button takes Return ahead of the default button, so the key that gave IDOK in
         // the first case gives IDCANCEL here.
         s.ControlWidget(IDCANCEL)->setFocus();
         QTest::keyClick(s.ControlWidget(IDCANCEL), Qt::Key_Return);
       }, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameDialog dialog;
    WindowScript script;
    // Scripted before DoModal, which returns only once the action has ended the dialog.
    script.WhenShown(904, c.act);
    EXPECT_EQ(dialog.DoModal(), c.result);
  }
}

TEST_F(QtWindowHostTest, ReturnDoesNothingWhileTheDefaultButtonIsDisabled) {
  FrameDialog dialog;
  WindowScript script;
  script.WhenShown(904, [&dialog](qt::DialogSurface& s) {
    // Disabled from inside the script, when the dialog and its controls already exist.
    dialog.EnableDlgItem(IDOK, FALSE);
    QTest::keyClick(&s, Qt::Key_Return);
    // Escape is queued behind Return. Had Return pressed the disabled button, the dialog would
    // have ended with IDOK before Escape came, so the IDCANCEL below proves that it did nothing.
    QTimer::singleShot(0, [&s] { QTest::keyClick(&s, Qt::Key_Escape); });
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(QtWindowHostTest, ANewDialogComesUpOverItsOwnerAndMovesWhereTheFrameworkPutsIt) {
  FrameDialog owner;
  ASSERT_TRUE(owner.Create());
  // SWP_NOSIZE makes the two zeros for width and height count for nothing; only the position
  // changes.
  owner.SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  owner.ShowWindow(SW_SHOWNORMAL);
  Pump();
  QWidget* ownerWidget = qt::SurfaceOf(owner);
  static const DialogTemplate small = [] {
    DialogTemplate d;
    d.id = 906;
    d.size = {60, 30};
    return d;
  }();
  CDialog dialog(small, &owner);
  ASSERT_TRUE(dialog.Create());
  QWidget* dialogWidget = qt::SurfaceOf(dialog);
  ASSERT_NE(dialogWidget, nullptr);
  // The centres may differ by 2 pixels in x and y together, which leaves room for the rounding
  // when odd sizes are halved.
  EXPECT_LE((dialogWidget->frameGeometry().center() - ownerWidget->frameGeometry().center()).manhattanLength(), 2);
  dialog.SetWindowPos(nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The framework's coordinates start at the corner of the screen's available area, so a panel at
  // the top or left does not upset the comparison.
  EXPECT_EQ(dialogWidget->pos() - QGuiApplication::primaryScreen()->availableGeometry().topLeft(), QPoint(300, 200));
}

TEST_F(QtWindowHostTest, TheSystemMenusEntriesReachTheWindowAsSystemCommands) {
  FrameDialog window;
  ASSERT_TRUE(window.Create());
  window.ShowWindow(SW_SHOWNORMAL);
  Pump();
  qt::DialogSurface* surface = qt::SurfaceOf(window);
  ASSERT_NE(surface, nullptr);
  // Built by hand with the point both in the widget and on the screen, then sent directly, so the
  // handler has run when sendEvent returns. The menu must open without a loop of its own, or the
  // lines after it would have to wait for it to close.
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), surface->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(surface, &rightClick);
  auto* menu = surface->findChild<QMenu*>("systemMenu");
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  QAction* about = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    texts << action->text();
    if (action->text() == "&About Zentrel...") about = action;
  }
  EXPECT_EQ(texts, (QStringList{"&Close", "&About Zentrel..."}));
  ASSERT_NE(about, nullptr);
  // Does what choosing the entry would do, without having to find its place in the open menu.
  about->trigger();
  Pump();
  // Comparing the whole list proves that the command arrived once and that no other came with it.
  EXPECT_EQ(window.commands, std::vector<UINT>{kAboutCommand});
}

TEST_F(QtWindowHostTest, ADoubleClickOnTheNotificationIconPostsItsCallbackToTheOwner) {
  FrameDialog window;
  ASSERT_TRUE(window.Create());
  NotifyIconData icon;
  icon.hWnd = &window;
  icon.uID = kProgramIconId;
  // The flags say which fields count: the callback message, the icon and the tip.
  icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  icon.uCallbackMessage = kTrayIconMessage;
  icon.hIcon = kProgramIconId;
  std::strncpy(icon.szTip, "Zentrel", sizeof icon.szTip - 1);
  // Offscreen there is no tray: the icon is kept, not shown, and the add reports it.
  EXPECT_EQ(Shell_NotifyIcon(NIM_ADD, &icon) != FALSE, QSystemTrayIcon::isSystemTrayAvailable());
  // Icons are looked up by owner window and id together, the same pair the structure gives when
  // the icon is added and deleted.
  QSystemTrayIcon* tray = host->Tray().Find(&window, kProgramIconId);
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->toolTip(), "Zentrel");
  EXPECT_FALSE(tray->icon().isNull());
  // The signal is emitted by hand, because there is no tray offscreen to click on.
  emit tray->activated(QSystemTrayIcon::DoubleClick);
  Pump();
  EXPECT_EQ(window.trayMessages, std::vector<UINT>{WM_LBUTTONDBLCLK});
  // Trays that report single clicks only offer the way back in the icon's menu.
  ASSERT_NE(tray->contextMenu(), nullptr);
  // The first menu entry must post the same message as a double click, so the owner needs one
  // handler for both. value(0) gives null when the menu is empty.
  tray->contextMenu()->actions().value(0)->trigger();
  Pump();
  EXPECT_EQ(window.trayMessages, (std::vector<UINT>{WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK}));
  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &icon));
  EXPECT_EQ(host->Tray().Find(&window, kProgramIconId), nullptr);
}

// Paints the logo bitmap on WM_PAINT, as the logo screen does.
const DialogTemplate& PaintedTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.id = 905;
    // A template's size is in dialog units, which depend on the font. The test therefore sets the
    // size in pixels before it compares the picture.
    d.size = {512, 380};
    // No caption style, which is what must make the window frameless.
    d.style = style::kPopup | style::kBorder;
    return d;
  }();
  return t;
}

class PaintedDialog : public CDialog {
 public:
  PaintedDialog() : CDialog(PaintedTemplate()) {
    // The bitmap is selected into a memory DC and copied from there to the window. It has to be
    // loaded before the first paint, so the test loads it ahead of Create.
    MapMessage(WM_PAINT, [this](WPARAM, LPARAM) {
      CPaintDC dc(this);
      CDC memory;
      memory.CreateCompatibleDC(&dc);
      memory.SelectObject(&bitmap);
      dc.BitBlt(0, 0, kLogoWidth, kLogoHeight, &memory, 0, 0, SRCCOPY);
      memory.DeleteDC();
      ++paints;
      return LRESULT{0};
    });
  }
  CBitmap bitmap;
  int paints = 0;
};

TEST_F(QtWindowHostTest, WmPaintDrawsOnTheWidgetAndACaptionlessWindowIsBorderless) {
  PaintedDialog window;
  ASSERT_TRUE(window.bitmap.LoadBitmap(kLogoBitmapId));
  ASSERT_TRUE(window.Create());
  window.SetWindowPos(nullptr, 0, 0, kLogoWidth, kLogoHeight, SWP_NOZORDER);
  window.ShowWindow(SW_SHOWNORMAL);
  Pump();
  qt::DialogSurface* surface = qt::SurfaceOf(window);
  ASSERT_NE(surface, nullptr);
  EXPECT_TRUE(surface->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(surface->size(), QSize(kLogoWidth, kLogoHeight));
  // grab renders the widget into a pixmap, so the picture does not depend on a screen.
  const QImage shot = surface->grab().toImage();
  EXPECT_GT(window.paints, 0);
  const DibImage* logo = window.bitmap.Image();
  int compared = 0;
  // A grid of samples that keeps 5 pixels away from the edges. The odd steps of 37 and 41 spread
  // the points over the picture without comparing each pixel.
  for (int y = 5; y < kLogoHeight - 5; y += 37) {
    for (int x = 5; x < kLogoWidth - 5; x += 41) {
      uint8_t b = 0, g = 0, r = 0;
      ASSERT_TRUE(logo->PixelAt(x, y, &b, &g, &r));
      // PixelAt delivers blue, green, red, while QColor takes red first.
      EXPECT_EQ(shot.pixelColor(x, y), QColor(r, g, b)) << x << "," << y;
      ++compared;
    }
  }
  // Guards the loops themselves: with a very small picture they would compare next to nothing and
  // still pass.
  EXPECT_GT(compared, 100);
}

TEST_F(QtWindowHostTest, AHostThatGoesFirstTakesItsWidgetsAlongAndTheWindowsLiveOn) {
  auto early = std::make_unique<qt::QtHost>();
  // Both windows are created under this second host, so their widgets belong to it and not to the
  // fixture's.
  SetHost(early.get());
  FrameDialog owner;
  ASSERT_TRUE(owner.Create());
  CDialog child(FrameTemplate(), &owner);
  ASSERT_TRUE(child.Create());
  // A QPointer turns null when its widget is deleted, so the checks below can be made without
  // touching freed memory.
  QPointer<QWidget> ownerWidget = qt::SurfaceOf(owner);
  QPointer<QWidget> childWidget = qt::SurfaceOf(child);
  ASSERT_TRUE(ownerWidget && childWidget);
  // The other host is installed first, so the framework never points at the one being destroyed.
  SetHost(host.get());
  early.reset();
  EXPECT_TRUE(ownerWidget.isNull());
  EXPECT_TRUE(childWidget.isNull());
  // The framework windows know they have no widgets any more.
  EXPECT_EQ(owner.NativeHandle(), nullptr);
  EXPECT_EQ(child.NativeHandle(), nullptr);
  EXPECT_EQ(owner.GetDlgItem(IDOK)->NativeHandle(), nullptr);
  // The text is kept by the framework window, so setting and reading it has to work without a
  // widget.
  owner.SetWindowText("still here");
  EXPECT_EQ(owner.GetWindowText(), "still here");
}

TEST(DialogFontTest, TheTemplatesFontOrAnEightPointSansSerifAndItsBaseUnits) {
  const QFont font = qt::DialogFont("MS Sans Serif", 8);
  EXPECT_EQ(font.pointSize(), 8);
  // The face itself, one made to its metrics, or a sans-serif.
  const QString family = QFontInfo(font).family();
  const QStringList near = {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arimo", "Arial"};
  if (!near.contains(family, Qt::CaseInsensitive)) {
    EXPECT_EQ(font.styleHint(), QFont::SansSerif) << family.toStdString();
  }
  const DialogBaseUnits units = qt::BaseUnitsOf(font);
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(units.x, (letters / 26 + 1) / 2);
  EXPECT_EQ(units.y, metrics.height());
  // A larger font makes larger units: templates grow with their font.
  const DialogBaseUnits large = qt::BaseUnitsOf(qt::DialogFont("MS Sans Serif", 16));
  EXPECT_GT(large.x, units.x);
  EXPECT_GT(large.y, units.y);
}

// A listening Unix socket for the probe to find.
class ListeningSocket {
 public:
  // Listening is enough for a client to connect, as the kernel queues the connection without an
  // accept. A failing step skips the rest and leaves ok() false.
  explicit ListeningSocket(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 1) == 0;
  }
  // Closing a Unix socket leaves its file behind, so the file is removed separately.
  ~ListeningSocket() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
  }
  bool ok() const { return ok_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool ok_ = false;
};

TEST(DisplayProbeTest, ADisplayCountsWhenItsSocketAnswers) {
  testing::TempFolder runtime("zentrel-runtime");
  // The platform and display variables are taken away first, so the session the tests run in
  // cannot answer for the one being tested.
  testing::ScopedEnvironment platform("QT_QPA_PLATFORM", std::nullopt);
  testing::ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", runtime.path());
  testing::ScopedEnvironment x11("DISPLAY", std::nullopt);
  {
    // The name is relative to XDG_RUNTIME_DIR, which points at the temporary folder.
    testing::ScopedEnvironment wayland("WAYLAND_DISPLAY", "wayland-test");
    // The variable alone is not enough: the socket does not exist until the next line.
    EXPECT_FALSE(qt::DisplayReachable());
    ListeningSocket socket(runtime / "wayland-test");
    ASSERT_TRUE(socket.ok());
    EXPECT_TRUE(qt::DisplayReachable());
  }
  testing::ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
  {
    // The X11 counterpart: a display is named, but nothing listens there.
    testing::ScopedEnvironment display("DISPLAY", ":4711");
    EXPECT_FALSE(qt::DisplayReachable());
  }
  // Both display variables are unset here, so the yes can only come from the platform, which needs
  // no server.
  testing::ScopedEnvironment offscreen("QT_QPA_PLATFORM", "offscreen");
  EXPECT_TRUE(qt::DisplayReachable());
}

TEST(DisplayProbeTest, ThePlatformsQtIsToldToTryAreProbedInTurn) {
  testing::TempFolder runtime("zentrel-runtime");
  testing::ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", runtime.path());
  testing::ScopedEnvironment display("DISPLAY", ":4711");  // no server there
  testing::ScopedEnvironment wayland("WAYLAND_DISPLAY", "wayland-test");
  ListeningSocket socket(runtime / "wayland-test");
  ASSERT_TRUE(socket.ok());
  struct Case {
    const char* platform;
    bool reachable;
  };
  // Names are split at semicolons and tried in turn, and anything after a colon is an option.
  // "xcb;offscreen" fails on the first and succeeds on the second, while "xcb:nograb" is still
  // just xcb. A list of empty names offers nothing to try.
  const Case cases[] = {
      {"xcb", false},
      {"xcb:nograb", false},
      {"xcb;offscreen", true},
      {"wayland", true},
      {"wayland-egl;xcb", true},
      {"minimal", true},
      {";", false},
  };
  for (const Case& c : cases) {
    testing::ScopedEnvironment platform("QT_QPA_PLATFORM", c.platform);
    EXPECT_EQ(qt::DisplayReachable(), c.reachable) << c.platform;
  }
}

TEST(CreateQtHostTest, TheRunningApplicationServesTheHost) {
  int argc = 1;
  char name[] = "zentrel";
  char* argv[] = {name, nullptr};
  // The test program already has its QApplication and Qt allows only one, so the call has to use
  // the running one.
  std::unique_ptr<Host> made = CreateQtHost(argc, argv);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<qt::QtHost*>(made.get()), nullptr);
  EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

}  // namespace
}  // namespace zentrel::ui::qttest
