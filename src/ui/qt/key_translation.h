// Qt key events as a PC keyboard reports them: set-1 scan code, extended flag,
// virtual key and the character the key types. On X11 and Wayland the native scan
// code is the XKB keycode, which is the evdev code + 8; the evdev codes of the main
// block are the set-1 make codes. Without a native code (the offscreen platform, a
// synthetic event) the key and its text decide, as a US keyboard would type them.
#pragma once

#include <QString>
#include <Qt>
#include <cstdint>
#include <optional>

namespace zentrel::ui::qt {

struct PcKey {
  uint8_t virtualKey = 0;
  uint8_t scanCode = 0;
  bool extended = false;
  char character = 0;  // 0: the key types nothing
};

struct Set1Code {
  uint8_t scanCode = 0;
  bool extended = false;
};

// The set-1 code of an evdev key code; nullopt for a key a PC keyboard does not have.
std::optional<Set1Code> Set1FromEvdev(uint32_t evdevCode);

// nativeScanCode: QKeyEvent::nativeScanCode(); xkbKeycodes: whether the platform's
// native codes are XKB keycodes (xcb, wayland). Nullopt when the key is none a PC
// keyboard sends.
std::optional<PcKey> TranslateKey(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text,
                                  uint32_t nativeScanCode, bool xkbKeycodes);

// Whether the running platform's native scan codes are XKB keycodes.
bool PlatformHasXkbKeycodes();

}  // namespace zentrel::ui::qt
