// Message boxes: the one call every layer uses to tell or ask the user something.
// The UI host in use (terminal, Qt, or a test host) installs itself as the handler;
// without one, a box is printed to standard error and takes its safe answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zentrel::platform {

// An opaque owner window; null means "no owner".
using WindowHandle = const void*;

// Style bits, with their Windows values.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_TYPEMASK = 0xF;
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;
constexpr unsigned MB_TOPMOST = 0x40000;

// Results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The safe answer of a box: Cancel or No for a question, OK for a notice.
int SafeAnswer(unsigned style);

class MessageBoxHandler {
 public:
  virtual ~MessageBoxHandler() = default;
  virtual int ShowMessageBox(WindowHandle owner, std::string_view text, std::string_view caption,
                             unsigned style) = 0;
};

// Installs the handler (null restores the built-in one). Returns the previous handler.
MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* handler);

// Shows a box through the installed handler and returns IDOK, IDCANCEL, IDYES or IDNO.
int MessageBoxA(WindowHandle owner, std::string_view text, std::string_view caption, unsigned style);

// The framework's message box: the caption is the application name.
int AfxMessageBox(std::string_view text, unsigned style);
void SetApplicationName(std::string name);
const std::string& ApplicationName();

}  // namespace zentrel::platform
