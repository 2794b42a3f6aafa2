// The masked field of the password check: it records the keys as the firmware
// compares them (scan codes on most machines, characters on the others) instead of
// keeping the text. The control itself only ever holds mask characters. The recorded
// bytes live in locked memory, leave this object only through CopyKeys, for
// SetChkSetupPasswd, and are wiped when they are removed and when it is destroyed.
#pragma once

#include <cstdint>

#include "platform/host/locked_bytes.h"
#include "ui/framework/framework.h"

namespace zentrel::ui {

namespace password_edit {
constexpr int kMaxKeys = 8;
constexpr int kKeyBytes = kMaxKeys + 1;  // the keys, then zero bytes
constexpr char kMaskCharacter = '*';
}  // namespace password_edit

// How the keys of this machine are recorded.
enum class PasswordKeyMode {
  ScanCodes,       // not the Phoenix layout: scan codes of letters and digits
  BrandScanCodes,  // Phoenix layout on a brand machine: scan codes of most keys, keypad as main row
  Characters,      // Phoenix layout elsewhere: '0'-'9', 'a'-'z' (folded) and ';'
};

// The mode now: from the ROM's layout and, for a Phoenix ROM, the firmware's brand
// answer (asked on every call; the device must be open).
PasswordKeyMode CurrentPasswordKeyMode();

// The byte recorded for a character message in a mode, or -1 when the key is dropped.
// keyFlags is the handlers' flags word: scan code in the low byte, extended in bit 8,
// previous state in bit 14.
int RecordedKeyByte(PasswordKeyMode mode, unsigned character, UINT keyFlags);

// The keys whose WM_KEYDOWN beeps and whose WM_KEYDOWN and WM_KEYUP the field
// swallows: shift, control, pause, caps lock, the page, end, home and arrow keys,
// print screen, insert, num lock and scroll lock.
bool IsBlockedNavigationKey(UINT virtualKey);

class CPasswordEdit : public CEdit {
 public:
  CPasswordEdit();
  ~CPasswordEdit() override;

  // Copies out the recorded keys (in typing order, then zero bytes) and their count.
  void CopyKeys(uint8_t (&keys)[password_edit::kKeyBytes], int* count) const;
  // The same into locked memory of at least kKeyBytes, the form the check uses.
  void CopyKeys(platform::LockedBytes* keys, int* count) const;
  int KeyCount() const { return keyCount; }
  // Wipes the recorded keys: the check is done, nothing needs them any more.
  void WipeKeys();

 private:
  LRESULT OnChar(WPARAM character, LPARAM keyData);
  LRESULT OnKeyDown(WPARAM virtualKey, LPARAM keyData);
  LRESULT OnKeyUp(WPARAM virtualKey, LPARAM keyData);
  // Lets the control show one more or one fewer mask character.
  LRESULT PassToControl(unsigned character, LPARAM keyData);

  int keyCount = 0;
  platform::LockedBytes keys{password_edit::kKeyBytes};  // always kKeyBytes long
};

}  // namespace zentrel::ui
