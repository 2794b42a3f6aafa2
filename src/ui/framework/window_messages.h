// Message numbers and the control, window and dialog constants, with their
// Windows values, so that the pages read like the dialogs they describe.
#pragma once

#include <cstdint>

#include "records/page_context.h"  // WM_COMMAND, WM_USER, kImageLoadedMessage
#include "platform/win32api/message_box.h"
#include "ui/framework/ui_types.h"

namespace zentrel::ui {

using zentrel::WM_COMMAND;
using zentrel::WM_USER;
using zentrel::kImageLoadedMessage;
using platform::IDCANCEL;
using platform::IDNO;
using platform::IDOK;
using platform::IDYES;
using platform::MB_ICONEXCLAMATION;
using platform::MB_ICONHAND;
using platform::MB_ICONINFORMATION;
using platform::MB_ICONMASK;
using platform::MB_ICONQUESTION;
using platform::MB_ICONWARNING;
using platform::MB_OK;
using platform::MB_OKCANCEL;
using platform::MB_TOPMOST;
using platform::MB_TYPEMASK;
using platform::MB_YESNO;
// The button sets are numbers in the low four bits, not flags: 0x3 shares a bit with MB_OKCANCEL
// (0x1). Mask a box type with MB_TYPEMASK and compare the whole result, because a test with &
// would match the wrong set.
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_RETRYCANCEL = 0x5;

// Window messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
// Ends a message loop and belongs to no window. GetMessage reports it by returning 0, but
// PeekMessage returns it like any other message, so a loop built on PeekMessage has to compare the
// number itself.
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_DELETEITEM = 0x002D;
constexpr UINT WM_COMPAREITEM = 0x0039;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_SETICON = 0x0080;
// Comes after WM_DESTROY, when the child windows are already gone. It is the last message a window
// gets, so state tied to the window handle can be dropped here.
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
// Keys pressed while Alt is held arrive as this message and not as WM_KEYDOWN, as does F10. A
// handler that swallows it also takes away the menu keys and Alt+F4.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_POWERBROADCAST = 0x0218;

// Notification-area icon callback of the main window (WM_USER + 1).
constexpr UINT kTrayIconMessage = 0x0401;

// WM_POWERBROADCAST.
constexpr WPARAM PBT_APMQUERYSUSPEND = 0x0000;
// An answer, not a message: the handler returns it for PBT_APMQUERYSUSPEND to refuse the suspend.
constexpr LRESULT BROADCAST_QUERY_DENY = 0x424D5144;

// WM_SYSCOMMAND commands; the low four bits are the system's own.
constexpr WPARAM SC_SIZE = 0xF000;
// Clear the low bits before comparing. Dragging the caption can send 0xF012, and 0xF012 & 0xFFF0
// gives 0xF010, which is SC_MOVE.
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;

// Button notifications (high word of WM_COMMAND's wParam) and messages.
constexpr uint16_t BN_CLICKED = 0;
// Notification codes are unique only within one kind of control, so a code has to be read together
// with the control id in the low word of wParam.
constexpr uint16_t EN_CHANGE = 0x0300;
constexpr uint16_t LBN_SELCHANGE = 1;
constexpr UINT BM_GETCHECK = 0x00F0;
// Setting the check by message sends the parent no BN_CLICKED, so code that relies on the click
// handler has to call it as well. BM_CLICK acts like a real click and does notify.
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr int BST_INDETERMINATE = 2;

// Dialog messages.
constexpr UINT DM_GETDEFID = WM_USER + 0;
// WM_USER + 1 is 0x0401, the same number as kTrayIconMessage and PBM_SETRANGE. Such numbers have a
// meaning only for the kind of window that receives them, so never send one without knowing the
// target.
constexpr UINT DM_SETDEFID = WM_USER + 1;
// Stands in the high word of DM_GETDEFID's result when the dialog has a default button; only then
// is the low word a control id.
constexpr uint16_t DC_HASDEFID = 0x534B;

// List-box messages and results.
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETSEL = 0x0185;
// For single-selection lists; LB_SETSEL is the counterpart for multiple selection. Index -1 clears
// the selection, and the result is then LB_ERR although nothing failed.
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETSEL = 0x0187;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
// The length leaves out the terminating null, so a buffer for LB_GETTEXT needs one character more.
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_GETHORIZONTALEXTENT = 0x0193;
// The extent is in pixels. A list box does not measure its strings, so without this message long
// lines get no horizontal scrolling.
constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;
// Out of memory, as opposed to LB_ERR's general failure. Both are negative, so check the result of
// an add or insert before using it as an index.
constexpr LRESULT LB_ERRSPACE = -2;

// Progress-bar messages.
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
// Takes the limits as two full integers. PBM_SETRANGE packs both into one lParam with 16 bits
// each, so a maximum of 0x10000 would not fit there.
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;

// Property-sheet messages: select a page by index (the host sends it when a tab is chosen).
constexpr UINT PSM_SETCURSEL = WM_USER + 101;
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
// The SWP_NO flags switch off parts of the call. A flag left out means that its arguments are
// used, so forgetting SWP_NOMOVE moves the window to whatever x and y were passed.
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
// Has an effect only together with RDW_INVALIDATE. RDW_UPDATENOW then has the painting done before
// the call returns.
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;

// PeekMessage.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Virtual keys the pages name.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_CLEAR = 0x0C;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_SNAPSHOT = 0x2C;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
// The keypad digits follow one another, so digit n is VK_NUMPAD0 + n: 5 is 0x65 and 9 is 0x69,
// just below VK_MULTIPLY.
constexpr UINT VK_NUMPAD0 = 0x60;
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
constexpr UINT VK_NUMLOCK = 0x90;
constexpr UINT VK_SCROLL = 0x91;
// The characters beside the numbered OEM keys are those of a US keyboard; other layouts put
// different ones on the same codes.
constexpr UINT VK_OEM_1 = 0xBA;       // ;:
constexpr UINT VK_OEM_PLUS = 0xBB;    // =+
constexpr UINT VK_OEM_COMMA = 0xBC;
constexpr UINT VK_OEM_MINUS = 0xBD;
constexpr UINT VK_OEM_PERIOD = 0xBE;
constexpr UINT VK_OEM_2 = 0xBF;       // /?
constexpr UINT VK_OEM_3 = 0xC0;       // `~
constexpr UINT VK_OEM_4 = 0xDB;       // [{
constexpr UINT VK_OEM_5 = 0xDC;       // \|
constexpr UINT VK_OEM_6 = 0xDD;       // ]}
constexpr UINT VK_OEM_7 = 0xDE;       // '"

// System colours.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;

// System metrics.
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;

// DrawText formats.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_SINGLELINE = 0x0020;
// Without it DrawText takes & as a prefix: "A&B" comes out as "AB" with the B underlined.
constexpr UINT DT_NOPREFIX = 0x0800;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Owner-draw item actions and states.
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
// ODS values belong to itemState and ODA values to itemAction. The numbers overlap (0x0001 is
// ODS_SELECTED here and ODA_DRAWENTIRE above), so test each against its own field.
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_FOCUS = 0x0010;

// Menu items.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;

// Window icons (WM_SETICON).
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// MessageBeep types beyond the MB_ICON values.
constexpr unsigned MB_SIMPLEBEEP = 0xFFFFFFFF;

// Common file dialog flags.
constexpr uint32_t OFN_READONLY = 0x00000001;
constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
constexpr uint32_t OFN_NOCHANGEDIR = 0x00000008;
constexpr uint32_t OFN_PATHMUSTEXIST = 0x00000800;
constexpr uint32_t OFN_FILEMUSTEXIST = 0x00001000;
constexpr uint32_t OFN_CREATEPROMPT = 0x00002000;
// These flags combine by OR. The file name dialog's 0x13808 is 0x10000 + 0x2000 + 0x1000 + 0x800 +
// 0x8: this flag, OFN_CREATEPROMPT, OFN_FILEMUSTEXIST, OFN_PATHMUSTEXIST and OFN_NOCHANGEDIR.
constexpr uint32_t OFN_NOTESTFILECREATE = 0x00010000;
constexpr uint32_t OFN_EXPLORER = 0x00080000;
constexpr uint32_t OFN_ENABLESIZING = 0x00800000;

// Shell_NotifyIcon.
constexpr uint32_t NIM_ADD = 0;
constexpr uint32_t NIM_MODIFY = 1;
constexpr uint32_t NIM_DELETE = 2;
// The NIF bits tell the shell which members of the structure are filled in; a member without its
// bit is ignored.
constexpr uint32_t NIF_MESSAGE = 0x1;
constexpr uint32_t NIF_ICON = 0x2;
constexpr uint32_t NIF_TIP = 0x4;

// MapVirtualKey.
constexpr UINT MAPVK_VK_TO_VSC = 0;
constexpr UINT MAPVK_VSC_TO_VK = 1;
// Gives the unshifted character, or 0 when the key has none; a dead key is marked by the top bit
// of the result.
constexpr UINT MAPVK_VK_TO_CHAR = 2;

}  // namespace zentrel::ui
