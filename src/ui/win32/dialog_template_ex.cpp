#include "ui/win32/dialog_template_ex.h"

#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32 {
namespace {

// The dialog manager's predefined classes, named by ordinal.
constexpr uint16_t kButtonClass = 0x0080;
constexpr uint16_t kEditClass = 0x0081;
constexpr uint16_t kStaticClass = 0x0082;
constexpr uint16_t kListBoxClass = 0x0083;

class Words {
 public:
  void Word(uint16_t w) { words_.push_back(w); }
  void Dword(uint32_t d) {
    Word(static_cast<uint16_t>(d & 0xFFFF));
    Word(static_cast<uint16_t>(d >> 16));
  }
  void Short(int v) { Word(static_cast<uint16_t>(static_cast<int16_t>(v))); }
  // A text in the template: UTF-16 from the program's code page, ended by a 0.
  void Text(const std::string& text) {
    if (!text.empty()) {
      const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
      std::wstring wide(static_cast<size_t>(length), L'\0');
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
      for (wchar_t c : wide) Word(static_cast<uint16_t>(c));
    }
    Word(0);
  }
  void Ordinal(uint16_t value) {
    Word(0xFFFF);
    Word(value);
  }
  // Every item starts on a DWORD boundary.
  void AlignToDword() {
    if (words_.size() % 2) Word(0);
  }
  std::vector<uint16_t> Take() { return std::move(words_); }

 private:
  std::vector<uint16_t> words_;
};

uint32_t KindBits(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton: return BS_PUSHBUTTON;
    case ControlKind::DefaultButton: return BS_DEFPUSHBUTTON;
    // The framework holds the check of every box and sets it back on the control:
    // the control itself never toggles, so a click cannot count twice.
    case ControlKind::CheckBox:
    case ControlKind::AutoCheckBox: return BS_CHECKBOX;
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton: return BS_RADIOBUTTON;
    case ControlKind::GroupBox: return BS_GROUPBOX;
    case ControlKind::StaticText: return SS_LEFT;
    case ControlKind::Icon: return SS_ICON;
    case ControlKind::StaticFrame: return SS_ETCHEDFRAME;
    case ControlKind::Edit: return ES_LEFT;
    // Every selection reaches the host; the framework decides whether the page hears of it.
    case ControlKind::ListBox: return LBS_NOTIFY;
    case ControlKind::ProgressBar: return 0;
  }
  return 0;
}

void ItemClass(Words& words, ControlKind kind) {
  if (IsButtonKind(kind)) {
    words.Ordinal(kButtonClass);
    return;
  }
  switch (kind) {
    case ControlKind::GroupBox: words.Ordinal(kButtonClass); return;
    case ControlKind::StaticText:
    case ControlKind::Icon:
    case ControlKind::StaticFrame: words.Ordinal(kStaticClass); return;
    case ControlKind::Edit: words.Ordinal(kEditClass); return;
    case ControlKind::ListBox: words.Ordinal(kListBoxClass); return;
    case ControlKind::ProgressBar: words.Text(PROGRESS_CLASSA); return;
    default: return;
  }
}

}  // namespace

bool IsButtonKind(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultButton:
    case ControlKind::CheckBox:
    case ControlKind::AutoCheckBox:
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton: return true;
    default: return false;
  }
}

uint32_t SystemControlStyle(const ControlTemplate& control) {
  uint32_t bits = control.style | WS_CHILD | KindBits(control.kind);
  // Group boxes and frames never take the focus.
  if (control.kind == ControlKind::GroupBox || control.kind == ControlKind::StaticFrame) bits &= ~WS_TABSTOP;
  return bits;
}

uint32_t SystemDialogStyle(const DialogTemplate& source, TemplateUse use) {
  if (use == TemplateUse::Page)
    return WS_CHILD | DS_CONTROL | DS_SETFONT | (source.style & WS_DISABLED);
  // Shown when the framework shows it, where it places it.
  return (source.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP | DS_SETFONT;
}

std::vector<uint16_t> BuildDialogTemplateEx(const DialogTemplate& source, TemplateUse use) {
  Words words;
  words.Word(1);       // dlgVer
  words.Word(0xFFFF);  // signature: the extended template
  words.Dword(0);      // helpID
  words.Dword(use == TemplateUse::Page ? WS_EX_CONTROLPARENT : source.exStyle);
  words.Dword(SystemDialogStyle(source, use));
  words.Word(static_cast<uint16_t>(source.controls.size()));
  words.Short(0);
  words.Short(0);
  words.Short(source.size.cx);
  words.Short(source.size.cy);
  words.Word(0);  // no menu
  words.Word(0);  // the dialog class
  words.Text(use == TemplateUse::Page ? std::string() : source.caption);
  words.Word(static_cast<uint16_t>(source.fontPointSize > 0 ? source.fontPointSize : 8));
  words.Word(FW_NORMAL);
  words.Word(static_cast<uint16_t>(DEFAULT_CHARSET << 8));  // italic 0, then the character set
  words.Text(source.fontName);
  for (const ControlTemplate& control : source.controls) {
    words.AlignToDword();
    words.Dword(0);  // helpID
    words.Dword(0);  // exStyle
    words.Dword(SystemControlStyle(control));
    words.Short(control.rect.left);
    words.Short(control.rect.top);
    words.Short(control.rect.Width());
    words.Short(control.rect.Height());
    words.Dword(static_cast<uint32_t>(control.id));
    ItemClass(words, control.kind);
    // An icon's picture is set from the framework's resources once the control exists.
    words.Text(control.kind == ControlKind::Icon ? std::string() : control.text);
    words.Word(0);  // no creation data
  }
  return words.Take();
}

}  // namespace zentrel::ui::win32
