/*
 * Turns a Qt key event into the scan code, extended flag, virtual key and character of a PC
 * keyboard. TranslateKey first works out a virtual key and a guessed code from the tables, the Qt
 * key ranges and the typed character, then lets the native code, mapped by Set1FromEvdev, replace
 * the guess where the platform supplies XKB keycodes. That last fact is a parameter, which
 * PlatformHasXkbKeycodes can supply, so the translation itself does not ask for the platform.
 */
#include "ui/qt/key_translation.h"

#include <QGuiApplication>

#include "ui/framework/keyboard.h"
#include "ui/framework/window_messages.h"

namespace zentrel::ui::qt {
namespace {

// One row ties a Qt key to what the PC keyboard sends. The extended flag separates keys that share
// a scan code: 0x48 is the Up arrow when extended and keypad 8 when not.
struct KeyEntry {
  int qtKey;
  uint8_t virtualKey;
  uint8_t scanCode;
  bool extended;
};

// Keys that type no character (or whose character is not what identifies them).
constexpr KeyEntry kNamedKeys[] = {
    {Qt::Key_Escape, VK_ESCAPE, 0x01, false},     {Qt::Key_Backspace, VK_BACK, 0x0E, false},
    {Qt::Key_Tab, VK_TAB, 0x0F, false},           {Qt::Key_Backtab, VK_TAB, 0x0F, false},
    {Qt::Key_Return, VK_RETURN, 0x1C, false},     {Qt::Key_Enter, VK_RETURN, 0x1C, true},
    {Qt::Key_Control, VK_CONTROL, 0x1D, false},   {Qt::Key_Shift, VK_SHIFT, 0x2A, false},
    {Qt::Key_Alt, VK_MENU, 0x38, false},          {Qt::Key_Space, VK_SPACE, 0x39, false},
    {Qt::Key_CapsLock, VK_CAPITAL, 0x3A, false},  {Qt::Key_F1, 0x70, 0x3B, false},
    {Qt::Key_F2, 0x71, 0x3C, false},              {Qt::Key_F3, 0x72, 0x3D, false},
    {Qt::Key_F4, 0x73, 0x3E, false},              {Qt::Key_F5, 0x74, 0x3F, false},
    {Qt::Key_F6, 0x75, 0x40, false},              {Qt::Key_F7, 0x76, 0x41, false},
    {Qt::Key_F8, 0x77, 0x42, false},              {Qt::Key_F9, 0x78, 0x43, false},
    {Qt::Key_F10, 0x79, 0x44, false},             {Qt::Key_NumLock, VK_NUMLOCK, 0x45, true},
    {Qt::Key_ScrollLock, VK_SCROLL, 0x46, false}, {Qt::Key_Home, VK_HOME, 0x47, true},
    {Qt::Key_Up, VK_UP, 0x48, true},              {Qt::Key_PageUp, VK_PRIOR, 0x49, true},
    {Qt::Key_Left, VK_LEFT, 0x4B, true},          {Qt::Key_Clear, VK_CLEAR, 0x4C, false},
    {Qt::Key_Right, VK_RIGHT, 0x4D, true},        {Qt::Key_End, VK_END, 0x4F, true},
    {Qt::Key_Down, VK_DOWN, 0x50, true},          {Qt::Key_PageDown, VK_NEXT, 0x51, true},
    {Qt::Key_Insert, VK_INSERT, 0x52, true},      {Qt::Key_Delete, VK_DELETE, 0x53, true},
    {Qt::Key_F11, 0x7A, 0x57, false},             {Qt::Key_F12, 0x7B, 0x58, false},
    {Qt::Key_Pause, VK_PAUSE, 0x45, false},       {Qt::Key_Print, VK_SNAPSHOT, 0x37, true},
    {Qt::Key_Meta, 0x5B, 0x5B, true},             {Qt::Key_Menu, 0x5D, 0x5D, true},
};

// The numeric keypad with Num Lock on: digits, the point and the operators. (With
// Num Lock off its keys arrive as the navigation keys with the keypad modifier.)
constexpr KeyEntry kKeypadKeys[] = {
    {Qt::Key_7, VK_NUMPAD0 + 7, 0x47, false},  {Qt::Key_8, VK_NUMPAD0 + 8, 0x48, false},
    {Qt::Key_9, VK_NUMPAD0 + 9, 0x49, false},  {Qt::Key_Minus, VK_SUBTRACT, 0x4A, false},
    {Qt::Key_4, VK_NUMPAD0 + 4, 0x4B, false},  {Qt::Key_5, VK_NUMPAD0 + 5, 0x4C, false},
    {Qt::Key_6, VK_NUMPAD0 + 6, 0x4D, false},  {Qt::Key_Plus, VK_ADD, 0x4E, false},
    {Qt::Key_1, VK_NUMPAD0 + 1, 0x4F, false},  {Qt::Key_2, VK_NUMPAD0 + 2, 0x50, false},
    {Qt::Key_3, VK_NUMPAD0 + 3, 0x51, false},  {Qt::Key_0, VK_NUMPAD0 + 0, 0x52, false},
    {Qt::Key_Period, VK_DECIMAL, 0x53, false}, {Qt::Key_Comma, VK_DECIMAL, 0x53, false},
    {Qt::Key_Asterisk, VK_MULTIPLY, 0x37, false}, {Qt::Key_Slash, VK_DIVIDE, 0x35, true},
    {Qt::Key_Enter, VK_RETURN, 0x1C, true},    {Qt::Key_Home, VK_HOME, 0x47, false},
    {Qt::Key_Up, VK_UP, 0x48, false},          {Qt::Key_PageUp, VK_PRIOR, 0x49, false},
    {Qt::Key_Left, VK_LEFT, 0x4B, false},      {Qt::Key_Clear, VK_CLEAR, 0x4C, false},
    {Qt::Key_Right, VK_RIGHT, 0x4D, false},    {Qt::Key_End, VK_END, 0x4F, false},
    {Qt::Key_Down, VK_DOWN, 0x50, false},      {Qt::Key_PageDown, VK_NEXT, 0x51, false},
    {Qt::Key_Insert, VK_INSERT, 0x52, false},  {Qt::Key_Delete, VK_DELETE, 0x53, false},
};

const KeyEntry* Find(const KeyEntry* begin, const KeyEntry* end, int qtKey) {
  for (const KeyEntry* e = begin; e != end; ++e)
    if (e->qtKey == qtKey) return e;
  return nullptr;
}

// The character a key event types, as a single byte (Delete types none).
char CharacterOf(const QString& text) {
  if (text.size() != 1) return 0;
  const char16_t c = text[0].unicode();
  // Control characters below 0x20 do pass, so a Ctrl+A event with the text 0x01 gives 1. Anything
  // outside ASCII counts as no character.
  if (c >= 0x80 || c == 0x7F) return 0;
  return static_cast<char>(c);
}

}  // namespace

std::optional<Set1Code> Set1FromEvdev(uint32_t evdevCode) {
  // The main block, the function keys up to F12 and the keypad share their codes.
  if (evdevCode == 69) return Set1Code{0x45, true};  // Num Lock is the extended one
  // Here the number carries over unchanged: 30, the A key, gives 0x1E. Num Lock, 69, lies inside
  // this range and has to be taken out before it, or it would lose its extended flag.
  if (evdevCode >= 1 && evdevCode <= 88 && evdevCode != 84 && evdevCode != 85) {
    return Set1Code{static_cast<uint8_t>(evdevCode), false};
  }
  switch (evdevCode) {
    case 96: return Set1Code{0x1C, true};    // keypad Enter
    case 97: return Set1Code{0x1D, true};    // right Ctrl
    case 98: return Set1Code{0x35, true};    // keypad slash
    case 99: return Set1Code{0x37, true};    // Print Screen
    case 100: return Set1Code{0x38, true};   // right Alt
    case 102: return Set1Code{0x47, true};   // Home
    case 103: return Set1Code{0x48, true};   // Up
    case 104: return Set1Code{0x49, true};   // Page Up
    case 105: return Set1Code{0x4B, true};   // Left
    case 106: return Set1Code{0x4D, true};   // Right
    case 107: return Set1Code{0x4F, true};   // End
    case 108: return Set1Code{0x50, true};   // Down
    case 109: return Set1Code{0x51, true};   // Page Down
    case 110: return Set1Code{0x52, true};   // Insert
    case 111: return Set1Code{0x53, true};   // Delete
    // Shares 0x45 with Num Lock; only the missing extended flag tells the two apart.
    case 119: return Set1Code{0x45, false};  // Pause
    case 125: return Set1Code{0x5B, true};   // left Windows key
    case 126: return Set1Code{0x5C, true};   // right Windows key
    case 127: return Set1Code{0x5D, true};   // menu key
    default: return std::nullopt;
  }
}

// Virtual key and scan code can name different US keys. On a German layout the key in the US Y
// position types z: the virtual key is Z, while keycode 29 less 8 is 21, so the scan code is 0x15.
std::optional<PcKey> TranslateKey(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text,
                                  uint32_t nativeScanCode, bool xkbKeycodes) {
  PcKey key;
  key.character = CharacterOf(text);
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);

  // The virtual key, and the code a US keyboard would send for it.
  std::optional<Set1Code> guessed;
  // The keypad table has to come first, since both tables hold Home, the arrows and others with
  // different extended flags. A keypad key it lacks falls through to the branches below.
  if (const KeyEntry* e = keypad ? Find(std::begin(kKeypadKeys), std::end(kKeypadKeys), qtKey) : nullptr) {
    key.virtualKey = e->virtualKey;
    guessed = Set1Code{e->scanCode, e->extended};
  } else if (const KeyEntry* named = Find(std::begin(kNamedKeys), std::end(kNamedKeys), qtKey)) {
    key.virtualKey = named->virtualKey;
    guessed = Set1Code{named->scanCode, named->extended};
  } else if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
    key.virtualKey = static_cast<uint8_t>('A' + (qtKey - Qt::Key_A));
  } else if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
    key.virtualKey = static_cast<uint8_t>('0' + (qtKey - Qt::Key_0));
  }
  // An event for ! matches no table or range, so the stroke that types it supplies both the code
  // and the virtual key. A letter or digit keeps the virtual key it already has.
  if (!guessed && key.character != 0) {
    if (auto stroke = KeyStrokeForCharacter(key.character)) {
      guessed = Set1Code{stroke->scanCode, stroke->extended};
      if (key.virtualKey == 0) key.virtualKey = stroke->virtualKey;
    }
  }
  // Serves a letter or digit whose event came without usable text. This mapping returns no
  // extended flag, so the guess is taken as a plain key.
  if (!guessed && key.virtualKey != 0) {
    const UINT scan = MapVirtualKeyA(key.virtualKey, MAPVK_VK_TO_VSC);
    if (scan != 0) guessed = Set1Code{static_cast<uint8_t>(scan), false};
  }

  // The keyboard's own code wins: it names the key pressed, whatever the layout.
  std::optional<Set1Code> code = guessed;
  // The bound keeps the unsigned subtraction from wrapping and skips a native code of 0. A code
  // Set1FromEvdev does not know leaves the guess standing.
  if (xkbKeycodes && nativeScanCode > 8) {
    if (auto native = Set1FromEvdev(nativeScanCode - 8)) code = native;
  }
  if (!code) return std::nullopt;
  key.scanCode = code->scanCode;
  key.extended = code->extended;
  // Reached by a key known from its native code alone, such as a letter outside ASCII.
  if (key.virtualKey == 0) key.virtualKey = static_cast<uint8_t>(MapVirtualKeyA(key.scanCode, MAPVK_VSC_TO_VK));
  return key;
}

bool PlatformHasXkbKeycodes() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

}  // namespace zentrel::ui::qt
