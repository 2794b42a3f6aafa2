// The keyboard as a PC sends it: set-1 scan codes, virtual keys, and the key data
// of WM_KEYDOWN / WM_CHAR / WM_KEYUP. Hosts that get characters (the terminal) or
// keys (Qt) turn them into the messages a Windows keyboard would give.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/framework/ui_types.h"

namespace zentrel::ui {

struct KeyStroke {
  uint8_t scanCode = 0;   // set 1, make code
  bool extended = false;  // an E0-prefixed key
  uint8_t virtualKey = 0;
  bool shift = false;     // the character needs shift on a US layout
};

// The key of a US PC keyboard's main block that types `c` (printable ASCII, tab,
// return, backspace); nullopt for any other character.
std::optional<KeyStroke> KeyStrokeForCharacter(char c);

// MapVirtualKeyA for the US layout: MAPVK_VSC_TO_VK (scan code -> virtual key, 0 when
// unmapped), MAPVK_VK_TO_VSC, MAPVK_VK_TO_CHAR (unshifted character, letters upper).
UINT MapVirtualKeyA(UINT code, UINT mapType);

// Key data (lParam) of a key message: repeat count, scan code in bits 16-23, the
// extended flag in bit 24, the previous key state in bit 30, the transition in bit 31.
LPARAM MakeKeyData(uint8_t scanCode, bool extended, bool previousDown, bool releasing, uint16_t repeat = 1);
// The flags word the handlers take (MFC's nFlags): scan code in the low byte,
// extended in bit 8, previous state in bit 14, transition in bit 15.
constexpr UINT KeyFlags(LPARAM keyData) { return static_cast<UINT>((static_cast<uintptr_t>(keyData) >> 16) & 0xFFFF); }
constexpr UINT KeyRepeatCount(LPARAM keyData) { return static_cast<UINT>(static_cast<uintptr_t>(keyData) & 0xFFFF); }
constexpr uint8_t KeyScanCode(LPARAM keyData) { return static_cast<uint8_t>(KeyFlags(keyData) & 0xFF); }

}  // namespace zentrel::ui
