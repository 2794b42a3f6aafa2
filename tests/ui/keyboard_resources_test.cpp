// The framework's keyboard table (set-1 scan codes, virtual keys) and its resources
// made in code (the logo bitmap and the program icon), and the message-box route
// from the platform layer to the host.
#include <gtest/gtest.h>

#include <cstring>

#include "records/run_state.h"
#include "platform/win32api/message_box.h"
#include "support/test_host.h"
#include "ui/framework/framework.h"

namespace zentrel::ui {
namespace {

// Each case starts from the run state of a fresh program.
class FreshRunState : public ::testing::Test {
 protected:
  // Resetting at both ends keeps a case from inheriting what an earlier test left, and from
  // leaving its own changes to tests that run later in the same process.
  void SetUp() override { ResetRunState(); }
  void TearDown() override { ResetRunState(); }
};
using KeyboardTest = FreshRunState;
using ResourcesTest = FreshRunState;
using HostChoiceTest = FreshRunState;
using BoxDescriptionTest = FreshRunState;

// Reads four bytes, lowest first: 28 00 00 00 in hex gives 40. The top byte is cast before its
// shift because a byte promotes to int, where 0x80 or more shifted by 24 would reach the sign bit.
// The index is unchecked, so callers must know that at + 3 lies inside the buffer.
uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Read16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST_F(KeyboardTest, CharactersMapToTheKeysOfAPcKeyboard) {
  struct Case {
    char c;
    uint8_t scan;
    uint8_t vk;
    bool shift;
  };
  // Letters and digits have their upper-case ASCII code as virtual key. '1' and '!' share scan
  // code 0x02 and the key '1', so shift is what tells them apart; the same goes for 'q' and 'Q'.
  const std::vector<Case> cases{
      {'1', 0x02, '1', false}, {'0', 0x0B, '0', false}, {'!', 0x02, '1', true},  {'q', 0x10, 'Q', false},
      {'Q', 0x10, 'Q', true},  {'a', 0x1E, 'A', false}, {'l', 0x26, 'L', false}, {';', 0x27, VK_OEM_1, false},
      {':', 0x27, VK_OEM_1, true}, {'z', 0x2C, 'Z', false}, {'m', 0x32, 'M', false}, {'/', 0x35, VK_OEM_2, false},
      {' ', 0x39, VK_SPACE, false}, {'\b', 0x0E, VK_BACK, false}, {'-', 0x0C, VK_OEM_MINUS, false},
  };
  for (const Case& c : cases) {
    auto key = KeyStrokeForCharacter(c.c);
    ASSERT_TRUE(key.has_value()) << c.c;
    EXPECT_EQ(key->scanCode, c.scan) << c.c;
    EXPECT_EQ(key->virtualKey, c.vk) << c.c;
    EXPECT_EQ(key->shift, c.shift) << c.c;
    EXPECT_FALSE(key->extended);
  }
  EXPECT_FALSE(KeyStrokeForCharacter('\x80').has_value());
  EXPECT_FALSE(KeyStrokeForCharacter('\x01').has_value());
}

TEST_F(KeyboardTest, ScanCodesMapBackToVirtualKeysLikeMapVirtualKey) {
  struct Case {
    UINT scan;
    UINT vk;
  };
  // Letters, digits, the keypad (its navigation keys, whatever Num Lock says), keys
  // without characters, and a code no key sends.
  const std::vector<Case> cases{
      {0x1E, 'A'},         {0x02, '1'},        {0x0B, '0'},          {0x27, VK_OEM_1},  {0x47, VK_HOME},
      {0x48, VK_UP},       {0x4A, VK_SUBTRACT}, {0x4C, VK_CLEAR},    {0x4F, VK_END},    {0x52, VK_INSERT},
      {0x53, VK_DELETE},   {0x2A, VK_SHIFT},   {0x1D, VK_CONTROL},  {0x3A, VK_CAPITAL}, {0x45, VK_NUMLOCK},
      {0x3B, 0x70},        {0x00, 0},          {0x7F, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MapVirtualKeyA(c.scan, MAPVK_VSC_TO_VK), c.vk) << std::hex << c.scan;
  EXPECT_EQ(MapVirtualKeyA('A', MAPVK_VK_TO_VSC), 0x1Eu);
  EXPECT_EQ(MapVirtualKeyA(VK_OEM_1, MAPVK_VK_TO_CHAR), static_cast<UINT>(';'));
  EXPECT_EQ(MapVirtualKeyA('Q', MAPVK_VK_TO_CHAR), static_cast<UINT>('Q'));
}

TEST_F(KeyboardTest, KeyDataCarriesScanCodeExtendedAndStateBits) {
  const LPARAM data = MakeKeyData(0x35, true, true, false, 1);
  // The value is the high word of a key message's lParam: 0x35 for the scan code, 0x0100 for the
  // extended bit and 0x4000 for a key that was already down make 0x4135. The release bit, 0x8000,
  // stays clear.
  EXPECT_EQ(KeyFlags(data), 0x4135u);  // extended keypad slash, repeated
  EXPECT_EQ(KeyScanCode(data), 0x35);
  EXPECT_EQ(KeyRepeatCount(data), 1u);
  EXPECT_EQ(KeyFlags(MakeKeyData(0x47, false, false, false)), 0x47u);
}

TEST_F(ResourcesTest, TheLogoIsA512By384TwentyFourBitBottomUpBitmap) {
  const std::vector<uint8_t> dib = BitmapResourceBytes(kLogoBitmapId);
  ASSERT_EQ(dib.size(), kLogoResourceBytes);
  // The 40-byte header and 512 x 384 x 3 = 589824 pixel bytes make 589864; the resource holds two
  // bytes more. Rows need no padding, since 512 x 3 = 1536 is already a multiple of four.
  EXPECT_EQ(dib.size(), 589866u);
  EXPECT_EQ(Read32(dib, 0), 40u);                          // BITMAPINFOHEADER
  EXPECT_EQ(static_cast<int32_t>(Read32(dib, 4)), 512);
  EXPECT_EQ(static_cast<int32_t>(Read32(dib, 8)), 384);    // positive: bottom-up
  EXPECT_EQ(Read16(dib, 12), 1);
  EXPECT_EQ(Read16(dib, 14), 24);
  EXPECT_EQ(Read32(dib, 16), 0u);                          // uncompressed
  EXPECT_EQ(Read32(dib, 20), 512u * 384u * 3u);

  const std::vector<uint8_t> file = BitmapFileBytes(kLogoBitmapId);
  // The file form puts the 14-byte file header in front of the same bytes. The check is fatal
  // because the memcmp below reads dib.size() bytes from offset 14.
  ASSERT_EQ(file.size(), dib.size() + 14);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(Read32(file, 2), file.size());
  // The pixels start after both headers: 14 + 40 = 54.
  EXPECT_EQ(Read32(file, 10), 54u);
  EXPECT_EQ(std::memcmp(file.data() + 14, dib.data(), dib.size()), 0);

  auto image = LoadBitmapResource(kLogoBitmapId);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, kLogoWidth);
  EXPECT_EQ(image->height, kLogoHeight);
  uint8_t b, g, r, b2, g2, r2;
  ASSERT_TRUE(image->PixelAt(0, 0, &b, &g, &r));
  ASSERT_TRUE(image->PixelAt(0, 383, &b2, &g2, &r2));
  EXPECT_NE(g, g2);  // a gradient from top to bottom
  EXPECT_FALSE(image->PixelAt(512, 0, &b, &g, &r));
  EXPECT_TRUE(BitmapResourceBytes(137).empty());
  EXPECT_EQ(LoadBitmapResource(1), nullptr);
}

TEST_F(ResourcesTest, TheProgramIconIsThirtyTwoPixelsSquare) {
  const IconImage* icon = LoadIconResource(kProgramIconId);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width, 32);
  EXPECT_EQ(icon->height, 32);
  EXPECT_EQ(icon->argb.size(), 32u * 32u);
  EXPECT_EQ(icon->argb[0] >> 24, 0u);          // a transparent corner
  // One 32-bit value per pixel, row after row: index 16 * 32 + 16 = 528 is row 16, column 16, near
  // the centre. The shift by 24 leaves the alpha byte, 0xFF for opaque.
  EXPECT_EQ(icon->argb[16 * 32 + 16] >> 24, 0xFFu);
  EXPECT_EQ(LoadIconResource(129), nullptr);
}

using MessageBoxRouteTest = FreshRunState;

TEST_F(MessageBoxRouteTest, PlatformBoxesReachTheHostWithTheirOwner) {
  TestHost host;
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.id = 129;
    return d;
  }();
  CDialog owner(t);
  ASSERT_TRUE(owner.Create());
  // A scripted answer serves one box: the question takes IDYES, and the notice after it is
  // answered IDOK with scripted false.
  host.AnswerNextBox(IDYES);
  EXPECT_EQ(platform::MessageBoxA(owner.Handle(), "Question?", "Zentrel Warning", MB_YESNO | MB_ICONWARNING), IDYES);
  EXPECT_EQ(platform::AfxMessageBox("Notice", MB_OK | MB_ICONINFORMATION), IDOK);
  ASSERT_EQ(host.Boxes().size(), 2u);
  EXPECT_EQ(host.Boxes()[0].ownerTemplate, 129u);
  EXPECT_TRUE(host.Boxes()[0].scripted);
  // AfxMessageBox takes no caption and no owner, so the application name stands in and the owner
  // is null.
  EXPECT_EQ(host.Boxes()[1].caption, platform::ApplicationName());
  EXPECT_EQ(host.Boxes()[1].owner, nullptr);
  EXPECT_FALSE(host.Boxes()[1].scripted);
  // A box owned by a window that is gone has no owner.
  const platform::WindowHandle stale = owner.Handle();
  // The handle was copied before this call. The CDialog object lives on, so what the next box
  // meets is a handle whose window is gone.
  owner.DestroyWindow();
  platform::MessageBoxA(stale, "Late", "Zentrel Error", MB_OK);
  EXPECT_EQ(host.Boxes()[2].owner, nullptr);
}


TEST_F(BoxDescriptionTest, TheStyleBitsDecideButtonsIconAndTopmost) {
  struct Case {
    unsigned style;
    std::vector<int> buttons;
    BoxIcon icon;
    bool topmost;
  };
  // MB_OK is zero, so the row with just MB_TOPMOST and MB_ICONINFORMATION still gets an OK button.
  const std::vector<Case> cases{
      {MB_OK, {IDOK}, BoxIcon::None, false},
      {MB_OK | MB_ICONWARNING | MB_TOPMOST, {IDOK}, BoxIcon::Warning, true},
      {MB_OKCANCEL | MB_ICONWARNING | MB_TOPMOST, {IDOK, IDCANCEL}, BoxIcon::Warning, true},
      {MB_YESNO | MB_ICONWARNING | MB_TOPMOST, {IDYES, IDNO}, BoxIcon::Warning, true},
      {MB_OK | MB_ICONINFORMATION, {IDOK}, BoxIcon::Information, false},
      {MB_TOPMOST | MB_ICONINFORMATION, {IDOK}, BoxIcon::Information, true},
      {MB_OKCANCEL | MB_TOPMOST, {IDOK, IDCANCEL}, BoxIcon::None, true},
      {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, BoxIcon::Question, false},
      {MB_OK | MB_ICONHAND, {IDOK}, BoxIcon::Error, false},
  };
  for (const Case& c : cases) {
    const BoxDescription box = DescribeBox(c.style);
    EXPECT_EQ(box.buttons, c.buttons) << std::hex << c.style;
    EXPECT_EQ(box.icon, c.icon) << std::hex << c.style;
    EXPECT_EQ(box.topmost, c.topmost) << std::hex << c.style;
  }
  // An id without a text gives an empty string and not null, which EXPECT_STREQ tells apart.
  EXPECT_STREQ(ButtonText(IDNO), "No");
  EXPECT_STREQ(ButtonText(99), "");
}

TEST_F(HostChoiceTest, TheVariableDecidesThenASilentRunThenTheDisplay) {
  struct Case {
    const char* ui;
    const char* display;
    const char* wayland;
    bool silent;
    HostKind kind;
  };
  // The interface name is compared without regard to case. A null, empty or unknown name leaves
  // the choice to the rest: a silent run takes the terminal, otherwise a non-empty display or
  // Wayland name takes Qt. So "other" with ":0" gives Qt, and the terminal once silent is set.
  const std::vector<Case> cases{
      {nullptr, nullptr, nullptr, false, HostKind::Terminal},
      {nullptr, ":0", nullptr, false, HostKind::Qt},
      {nullptr, "", "wayland-0", false, HostKind::Qt},
      {nullptr, "", "", false, HostKind::Terminal},
      {"terminal", ":0", nullptr, false, HostKind::Terminal},
      {"TERMINAL", ":0", nullptr, false, HostKind::Terminal},
      {"qt", nullptr, nullptr, false, HostKind::Qt},
      {"other", ":0", nullptr, false, HostKind::Qt},
      {"", nullptr, nullptr, false, HostKind::Terminal},
      // A silent run stays off the display unless Qt is asked for by name.
      {nullptr, ":0", nullptr, true, HostKind::Terminal},
      {nullptr, nullptr, "wayland-0", true, HostKind::Terminal},
      {"other", ":0", nullptr, true, HostKind::Terminal},
      {"Qt", ":0", nullptr, true, HostKind::Qt},
      {"terminal", ":0", nullptr, true, HostKind::Terminal},
  };
  // Null names are printed as "-", since streaming a null char pointer is undefined.
  for (const Case& c : cases)
    EXPECT_EQ(ChooseHostKind(c.ui, c.display, c.wayland, c.silent), c.kind)
        << (c.ui ? c.ui : "-") << " " << (c.display ? c.display : "-") << " " << c.silent;
}

}  // namespace
}  // namespace zentrel::ui
