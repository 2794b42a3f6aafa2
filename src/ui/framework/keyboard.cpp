/*
 * Translates between characters, virtual keys and set-1 scan codes by walking two constant tables,
 * and packs the parts of a key message's data into one value. KeyStrokeForCharacter yields the
 * scan code and extended flag that MakeKeyData takes, while MapVirtualKeyA answers lookups by
 * code, trying the character keys before the rest. Nothing here changes state, so the calls need
 * no particular order.
 */
#include "ui/framework/keyboard.h"

#include <cctype>

#include "ui/framework/window_messages.h"

namespace zentrel::ui {
namespace {

// The main block of a US PC keyboard: each key's unshifted and shifted character,
// set-1 make code and virtual key.
struct MainKey {
  char plain;
  // 0 when the table gives the key no shifted character; KeyStrokeForCharacter then skips this
  // field.
  char shifted;
  uint8_t scanCode;
  uint8_t virtualKey;
};
constexpr MainKey kMainKeys[] = {
    {'1', '!', 0x02, '1'}, {'2', '@', 0x03, '2'}, {'3', '#', 0x04, '3'}, {'4', '$', 0x05, '4'},
    {'5', '%', 0x06, '5'}, {'6', '^', 0x07, '6'}, {'7', '&', 0x08, '7'}, {'8', '*', 0x09, '8'},
    {'9', '(', 0x0A, '9'}, {'0', ')', 0x0B, '0'}, {'-', '_', 0x0C, VK_OEM_MINUS}, {'=', '+', 0x0D, VK_OEM_PLUS},
    {'\b', 0, 0x0E, VK_BACK}, {'\t', 0, 0x0F, VK_TAB},
    {'q', 'Q', 0x10, 'Q'}, {'w', 'W', 0x11, 'W'}, {'e', 'E', 0x12, 'E'}, {'r', 'R', 0x13, 'R'},
    {'t', 'T', 0x14, 'T'}, {'y', 'Y', 0x15, 'Y'}, {'u', 'U', 0x16, 'U'}, {'i', 'I', 0x17, 'I'},
    {'o', 'O', 0x18, 'O'}, {'p', 'P', 0x19, 'P'}, {'[', '{', 0x1A, VK_OEM_4}, {']', '}', 0x1B, VK_OEM_6},
    {'\r', 0, 0x1C, VK_RETURN},
    {'a', 'A', 0x1E, 'A'}, {'s', 'S', 0x1F, 'S'}, {'d', 'D', 0x20, 'D'}, {'f', 'F', 0x21, 'F'},
    {'g', 'G', 0x22, 'G'}, {'h', 'H', 0x23, 'H'}, {'j', 'J', 0x24, 'J'}, {'k', 'K', 0x25, 'K'},
    {'l', 'L', 0x26, 'L'}, {';', ':', 0x27, VK_OEM_1}, {'\'', '"', 0x28, VK_OEM_7}, {'`', '~', 0x29, VK_OEM_3},
    {'\\', '|', 0x2B, VK_OEM_5},
    {'z', 'Z', 0x2C, 'Z'}, {'x', 'X', 0x2D, 'X'}, {'c', 'C', 0x2E, 'C'}, {'v', 'V', 0x2F, 'V'},
    {'b', 'B', 0x30, 'B'}, {'n', 'N', 0x31, 'N'}, {'m', 'M', 0x32, 'M'}, {',', '<', 0x33, VK_OEM_COMMA},
    {'.', '>', 0x34, VK_OEM_PERIOD}, {'/', '?', 0x35, VK_OEM_2},
    {' ', 0, 0x39, VK_SPACE},
};

// Keys that type no character, by make code. The numeric keypad maps to its
// navigation keys, as MapVirtualKey does without regard to Num Lock.
struct OtherKey {
  uint8_t scanCode;
  uint8_t virtualKey;
};
// VK_SHIFT has two rows and a lookup by virtual key stops at the first, so MAPVK_VK_TO_VSC answers
// 0x2A as long as that row stays ahead of 0x36.
constexpr OtherKey kOtherKeys[] = {
    {0x01, VK_ESCAPE}, {0x1D, VK_CONTROL}, {0x2A, VK_SHIFT}, {0x36, VK_SHIFT}, {0x37, VK_MULTIPLY},
    {0x38, VK_MENU}, {0x3A, VK_CAPITAL},
    {0x3B, 0x70}, {0x3C, 0x71}, {0x3D, 0x72}, {0x3E, 0x73}, {0x3F, 0x74},  // F1-F5
    {0x40, 0x75}, {0x41, 0x76}, {0x42, 0x77}, {0x43, 0x78}, {0x44, 0x79},  // F6-F10
    {0x45, VK_NUMLOCK}, {0x46, VK_SCROLL},
    {0x47, VK_HOME}, {0x48, VK_UP}, {0x49, VK_PRIOR}, {0x4A, VK_SUBTRACT}, {0x4B, VK_LEFT},
    {0x4C, VK_CLEAR}, {0x4D, VK_RIGHT}, {0x4E, VK_ADD}, {0x4F, VK_END}, {0x50, VK_DOWN},
    {0x51, VK_NEXT}, {0x52, VK_INSERT}, {0x53, VK_DELETE},
    {0x56, 0xE2}, {0x57, 0x7A}, {0x58, 0x7B},  // the 102nd key, F11, F12
};

}  // namespace

// Both characters of a key lead to the same scan code: '1' gives 0x02 without shift, '!' gives
// 0x02 with it.
std::optional<KeyStroke> KeyStrokeForCharacter(char c) {
  for (const MainKey& key : kMainKeys) {
    if (key.plain == c) return KeyStroke{key.scanCode, false, key.virtualKey, false};
    // Without the test for 0, a NUL character would match backspace, the first key with no shifted
    // character, instead of ending in nullopt.
    if (key.shifted != 0 && key.shifted == c) return KeyStroke{key.scanCode, false, key.virtualKey, true};
  }
  // The table lists Return under '\r' alone, so a line feed is mapped to that key here.
  if (c == '\n') return KeyStroke{0x1C, false, VK_RETURN, false};
  return std::nullopt;
}

UINT MapVirtualKeyA(UINT code, UINT mapType) {
  switch (mapType) {
    case MAPVK_VSC_TO_VK:
      for (const MainKey& key : kMainKeys)
        if (key.scanCode == code) return key.virtualKey;
      for (const OtherKey& key : kOtherKeys)
        if (key.scanCode == code) return key.virtualKey;
      return 0;
    case MAPVK_VK_TO_VSC:
      for (const MainKey& key : kMainKeys)
        if (key.virtualKey == code) return key.scanCode;
      for (const OtherKey& key : kOtherKeys)
        if (key.virtualKey == code) return key.scanCode;
      return 0;
    // Virtual key 'A' finds plain 'a' and returns 'A'; keys that type no character give 0.
    case MAPVK_VK_TO_CHAR:
      for (const MainKey& key : kMainKeys)
        if (key.virtualKey == code)
          return static_cast<UINT>(std::toupper(static_cast<unsigned char>(key.plain)));
      return 0;
    default: return 0;
  }
}

// Releasing scan code 0x1E with previousDown set and a repeat of 1 gives 0xC01E0001, from which
// KeyFlags reads back 0xC01E.
LPARAM MakeKeyData(uint8_t scanCode, bool extended, bool previousDown, bool releasing, uint16_t repeat) {
  uint32_t data = repeat;
  data |= static_cast<uint32_t>(scanCode) << 16;
  if (extended) data |= 1u << 24;
  if (previousDown) data |= 1u << 30;
  if (releasing) data |= 1u << 31;
  return static_cast<LPARAM>(data);
}

}  // namespace zentrel::ui
