#include "ui/pages/password_edit.h"

#include <string.h>

#include "records/run_state.h"
#include "firmware/firmware_queries.h"
#include "records/bios_image.h"

namespace zentrel::ui {
namespace {

constexpr unsigned kBackspace = 8;

bool InRange(UINT value, UINT low, UINT high) { return value >= low && value <= high; }

// Virtual-key codes of digits and letters equal their upper-case ASCII codes, so the first two
// ranges are 0-9 and A-Z whatever the shift state.
bool LetterOrDigitKey(UINT virtualKey) {
  return InRange(virtualKey, 0x30, 0x39) || InRange(virtualKey, 0x41, 0x5A) || virtualKey == 0x3B;
}

// The navigation codes are here for the keypad: mapped from its scan code alone, keypad 1 (0x4F)
// comes back as VK_END (0x23) and keypad 5 (0x4C) as VK_CLEAR (0x0C). Without them those keys
// would be dropped before the keypad table is searched.
bool BrandKey(UINT virtualKey) {
  if (InRange(virtualKey, 0x20, 0x28) || InRange(virtualKey, 0x30, 0x39) || InRange(virtualKey, 0x41, 0x5A) ||
      InRange(virtualKey, 0xBA, 0xBF) || InRange(virtualKey, 0xDB, 0xDE))
    return true;
  switch (virtualKey) {
    case 0x3B:
    case 0xC0:
    case 0x0C:
    case 0x2D:
    case 0x2E:
    case 0x6D:
      return true;
    default:
      return false;
  }
}

// The numeric keypad as the brand firmware expects it: the main keyboard's scan code of
// the same character. Matched against the whole flags word, so a repeated key (previous
// state set) keeps its own code.
struct KeypadKey {
  UINT keyFlags;
  uint8_t mainRowByte;
};
// Keypad 1 (0x4F) becomes 0x02, the scan code of 1 in the main row. The last entry, 0x135, is scan
// code 0x35 with the extended bit 0x100 set.
constexpr KeypadKey kKeypad[] = {
    {0x4F, 0x02}, {0x50, 0x03}, {0x51, 0x04}, {0x4B, 0x05}, {0x4C, 0x06}, {0x4D, 0x07},  {0x47, 0x08},
    {0x48, 0x09}, {0x49, 0x0A}, {0x52, 0x0B}, {0x4A, 0x0C}, {0x53, 0x34}, {0x135, 0x35},
};

}  // namespace

PasswordKeyMode CurrentPasswordKeyMode() {
  if (!(RomInfo.flags & layout::kPhoenix)) return PasswordKeyMode::ScanCodes;
  return AskIsTavikModel() ? PasswordKeyMode::BrandScanCodes : PasswordKeyMode::Characters;
}

int RecordedKeyByte(PasswordKeyMode mode, unsigned character, UINT keyFlags) {
  const UINT scanCode = keyFlags & 0xFF;
  switch (mode) {
    case PasswordKeyMode::ScanCodes:
      return LetterOrDigitKey(MapVirtualKeyA(scanCode, MAPVK_VSC_TO_VK)) ? static_cast<int>(scanCode) : -1;
    case PasswordKeyMode::BrandScanCodes:
      if (!BrandKey(MapVirtualKeyA(scanCode, MAPVK_VSC_TO_VK))) return -1;
      // A first press of keypad 1 has flags 0x4F and gives 0x02; its auto-repeat has 0x404F,
      // matches no entry and gives 0x4F.
      for (const KeypadKey& key : kKeypad)
        if (key.keyFlags == keyFlags) return key.mainRowByte;
      return static_cast<int>(scanCode);
    case PasswordKeyMode::Characters: {
      unsigned c = character & 0xFF;
      // Folding comes before the range test, so 'Q' (0x51) and 'q' are both recorded as 0x71.
      if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
      const bool accepted = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == ';';
      return accepted ? static_cast<int>(c) : -1;
    }
  }
  return -1;
}

bool IsBlockedNavigationKey(UINT virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_PAUSE:
    case VK_CAPITAL:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_SNAPSHOT:
    case VK_INSERT:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

CPasswordEdit::CPasswordEdit() {
  keys.Resize(password_edit::kKeyBytes);
  MapMessage(WM_CHAR, [this](WPARAM wParam, LPARAM lParam) { return OnChar(wParam, lParam); });
  MapMessage(WM_KEYDOWN, [this](WPARAM wParam, LPARAM lParam) { return OnKeyDown(wParam, lParam); });
  MapMessage(WM_KEYUP, [this](WPARAM wParam, LPARAM lParam) { return OnKeyUp(wParam, lParam); });
}

CPasswordEdit::~CPasswordEdit() {
  keyCount = 0;  // the locked buffer wipes itself
}

// The resize restores the fixed length that OnChar indexes without a bounds check of its own. The
// control's text is not touched.
void CPasswordEdit::WipeKeys() {
  keys.Clear();
  keys.Resize(password_edit::kKeyBytes);
  keyCount = 0;
}

void CPasswordEdit::CopyKeys(uint8_t (&out)[password_edit::kKeyBytes], int* count) const {
  memset(out, 0, sizeof out);
  memcpy(out, keys.data(), keys.size());
  if (count) *count = keyCount;
}

void CPasswordEdit::CopyKeys(platform::LockedBytes* out, int* count) const {
  out->Clear();
  for (size_t i = 0; i < keys.size(); ++i) out->Append(keys.data()[i]);
  if (count) *count = keyCount;
}

// Calls the base class procedure directly, so the mask character does not come back through OnChar
// as another key.
LRESULT CPasswordEdit::PassToControl(unsigned character, LPARAM keyData) {
  // The control gets a mask character, never the key typed: its text is no copy of the
  // password for anyone who reads the window.
  const unsigned shown =
      character == kBackspace ? kBackspace : static_cast<unsigned char>(password_edit::kMaskCharacter);
  return CEdit::DefWindowProc(WM_CHAR, shown, keyData);
}

LRESULT CPasswordEdit::OnChar(WPARAM character, LPARAM keyData) {
  const unsigned c = static_cast<unsigned>(character & 0xFF);
  // Tested before the limit, so a full field can still be corrected. With nothing recorded,
  // backspace falls through and is dropped, since no mode accepts it.
  if (keyCount > 0 && c == kBackspace) {
    --keyCount;
    keys.data()[keyCount] = 0;  // the bytes after the count stay zero
    return PassToControl(c, keyData);
  }
  // After eight keys further ones are ignored, which leaves the ninth byte as the terminating
  // zero.
  if (keyCount >= password_edit::kMaxKeys) return 0;
  const int byte = RecordedKeyByte(CurrentPasswordKeyMode(), c, KeyFlags(keyData));
  if (byte < 0) return 0;
  keys.data()[keyCount] = static_cast<uint8_t>(byte);
  ++keyCount;
  return PassToControl(c, keyData);
}

LRESULT CPasswordEdit::OnKeyDown(WPARAM virtualKey, LPARAM keyData) {
  // The caret must stay at the end of the mask: backspace is the only way to correct.
  if (IsBlockedNavigationKey(static_cast<UINT>(virtualKey))) {
    MessageBeep(MB_ICONEXCLAMATION);
    return 0;
  }
  return CEdit::DefWindowProc(WM_KEYDOWN, virtualKey, keyData);
}

LRESULT CPasswordEdit::OnKeyUp(WPARAM virtualKey, LPARAM keyData) {
  if (IsBlockedNavigationKey(static_cast<UINT>(virtualKey))) return 0;
  return CEdit::DefWindowProc(WM_KEYUP, virtualKey, keyData);
}

}  // namespace zentrel::ui
