/*
 * Sends each message box to the one installed handler, or to a built-in one that prints to
 * standard error. AfxMessageBox adds the application name as caption and goes through MessageBoxA.
 */
#include "platform/win32api/message_box.h"

#include <cstdio>


namespace zentrel::platform {
namespace {

const char* ButtonNames(unsigned style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return "[OK] [Cancel]";
    case MB_YESNO: return "[Yes] [No]";
    default: return "[OK]";
  }
}

// Without a UI host: print the box and take its safe answer.
class StderrMessageBox : public MessageBoxHandler {
 public:
  int ShowMessageBox(WindowHandle, std::string_view text, std::string_view caption,
                     unsigned style) override {
    // A string_view need not end in NUL, so each text is printed with its length as precision.
    std::fprintf(stderr, "[%.*s] %.*s %s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data(), ButtonNames(style));
    return SafeAnswer(style);
  }
};

StderrMessageBox builtInHandler;
MessageBoxHandler* currentHandler = &builtInHandler;
std::string applicationName = "zentrel";

}  // namespace

int SafeAnswer(unsigned style) {
  // The mask drops the icon bits: 0x24 (MB_YESNO with MB_ICONQUESTION) gives 0x4, hence IDNO.
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
  }
}

// The built-in handler is reported as null, so a caller can restore the earlier state by passing
// the result back. The handler is not owned and must outlive its installation.
MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* handler) {
  MessageBoxHandler* previous = currentHandler;
  currentHandler = handler ? handler : &builtInHandler;
  return previous == &builtInHandler ? nullptr : previous;
}

int MessageBoxA(WindowHandle owner, std::string_view text, std::string_view caption, unsigned style) {
  return currentHandler->ShowMessageBox(owner, text, caption, style);
}

int AfxMessageBox(std::string_view text, unsigned style) {
  return MessageBoxA(nullptr, text, applicationName, style);
}

void SetApplicationName(std::string name) { applicationName = std::move(name); }
const std::string& ApplicationName() { return applicationName; }

}  // namespace zentrel::platform
