#include "ui/pages/general_page.h"

#include "firmware/firmware_queries.h"
#include "firmware/request_channel.h"
#include "firmware/rom_readback.h"
#include "flash/restore_hint.h"
#include "flash/flash_sequence.h"
#include "flash/rom_backup.h"
#include "flash/unfinished_run.h"
#include "image/bios_info_lists.h"
#include "image/image_loading.h"
#include "records/run_state.h"
#include "ui/pages/request_controls.h"

namespace zentrel::ui {

using namespace general_page;

namespace {
constexpr int32_t kPasswordRefused = 7;  // status 147
}  // namespace

CGeneralPage::CGeneralPage() : CPropertyPage(GeneralPageTemplate()) {
  MapCommand(kLoadButtonId, [this] { LoadBiosImage(); });
  MapCommand(kSaveButtonId, [this] { SaveRomToFile(); });
  MapCommand(kFlashButtonId, [this] { FlashBios(); });

  RunStatus = 0;
  imageBuffer = ImageBufferSlot{};
  // Its outcome stays in RunStatus and ExitCode, which start-up examines.
  // A chip that holds no BIOS it can describe may be a write that failed: say the way back.
  if (!ReadCurrentRom(Handle()) && (RunStatus & status::kRomInfoFailed)) SayRestoreHint();
  RecordInterruptedRun();
  OpenFlashDevice();  // the password questions need the device; its result is not examined
  CheckSetupPassword();
}

void CGeneralPage::CheckSetupPassword() {
  uint8_t code = 0;
  bool answered = true;
  const bool checkWanted = RunOptions.forceReadIni == 0 && RunOptions.verifyPassword != 0;
  if (checkWanted && AskSetupPasswd(&code, &answered)) {
    passwordDialog.DoModal();
    if (RunStatus & status::kPasswordFailed) {
      // Wrong, cancelled or refused: nothing is updated, and the caller (a script that
      // starts the window as much as a silent run) must not read success.
      if (ExitCode == 0) ExitCode = kPasswordRefused;
      // The run stops before the main window: nothing will need the progress dialog.
      CloseFlashDevice();
      return;
    }
  } else if (checkWanted && !answered) {
    // The firmware could not be asked whether a password guards it: a device fault must
    // not let the update past the check. The run ends as after a failed device call.
    ExitCode = 6;
    RunStatus |= status::kPasswordFailed;
    CloseFlashDevice();
    return;
  }
  CloseFlashDevice();
  progressDialog.Create(this);
}

CGeneralPage::~CGeneralPage() {
  ClearMessageMap();
  // The window goes first, while the member lists can still free their lines' records.
  DestroyWindow();
  FreeImageBuffer(imageBuffer);
  FreeRomCopy();
}

void CGeneralPage::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, kStatusListId, statusList);
  DDX_Control(dx, kNewBiosListId, newBiosList);
  DDX_Control(dx, kRomInfoListId, romInfoList);
}

BOOL CGeneralPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  newBiosList.SetHighlightColor(kInfoListHighlight);
  romInfoList.SetHighlightColor(kInfoListHighlight);
  // Made in the constructor, before the page had a window: it belongs to the window the
  // page is in, so that it stays above that window while it shows.
  progressDialog.SetOwner(this);
  return TRUE;
}

void CGeneralPage::LoadBiosImage() { ::zentrel::LoadBiosImage(*this); }
void CGeneralPage::SaveRomToFile() { ::zentrel::SaveRomToFile(*this); }
void CGeneralPage::FlashBios() {
  // From here to the end of the sequence the request is fixed: the controls that
  // would change it (here and on the other pages) take no clicks.
  RequestControlsLock& lock = TheRequestControlsLock();
  const bool outermost = !lock.Locked();
  if (outermost) {
    lock.Lock();
    lock.Apply(*this, {kLoadButtonId, kFlashButtonId});
    if (CPropertySheet* sheet = GetSheet())
      for (int i = 0; i < sheet->GetPageCount(); ++i)
        if (CPropertyPage* page = sheet->GetPage(i); page && page != this) lock.Apply(*page);
  }
  ::zentrel::FlashBios(*this);
  if (outermost) lock.Unlock();
}
int CGeneralPage::FillRomInfoList() { return ::zentrel::FillRomInfoList(romInfoList); }
int CGeneralPage::FillNewBiosInfoList() { return ::zentrel::FillNewBiosInfoList(newBiosList); }

void CGeneralPage::PostToMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(message, wParam, lParam);
}

void CGeneralPage::AllowClosing(bool allowed) {
  CWnd* main = AfxGetMainWnd();
  if (!main || !main->IsWindow()) return;
  if (CWnd* exit = main->GetDlgItem(IDCANCEL)) exit->EnableWindow(allowed ? TRUE : FALSE);
  if (CMenu* menu = main->GetSystemMenu(FALSE)) menu->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | (allowed ? MF_ENABLED : MF_GRAYED));
}

bool CGeneralPage::PumpOneMessage(bool mainWindowOnly) {
  CWnd* main = AfxGetMainWnd();
  const HWND filter = mainWindowOnly && main ? main->GetSafeHwnd() : nullptr;
  MSG message;
  if (!ui::PeekMessage(&message, filter, PM_REMOVE)) return false;
  ui::TranslateMessage(&message);
  ui::DispatchMessage(&message);
  return true;
}

void CGeneralPage::RepaintPage() {
  if (IsWindow()) RedrawWindow();
}

}  // namespace zentrel::ui
