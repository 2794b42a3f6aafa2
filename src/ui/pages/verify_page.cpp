#include "ui/pages/verify_page.h"

#include "records/run_state.h"
#include "records/bios_image.h"
#include "ui/pages/request_controls.h"
#include "ui/pages/zset_export.h"

namespace zentrel::ui {
namespace {

using namespace verify_page;

// The bit each box stands for.
struct BoxBit {
  int id;
  uint32_t bit;
};
constexpr BoxBit kBoxBits[] = {
    {kBiosSizeId, flags::kVerifySize},
    {kModelIdId, flags::kVerifyModelId},
    {kChecksumId, flags::kVerifyChecksum},
    {kReleaseDateId, flags::kVerifyReleaseDate},
    {kPasswordId, flags::kVerifyPassword},
    {kPowerId, flags::kVerifyPower},
    {kHiddenRebootId, flags::kReboot},
    {kHiddenShutdownId, flags::kShutdown},
    {kDoNotFlashOldBiosId, flags::kDoNotFlashOldBios},
    {kLoadDefaultCmosId, flags::kLoadDefaultCmos},
    {kExecuteFromNewBiosId, flags::kExecuteFromNewBios},
};

// Zero means that the control has no entry in the table, as with the two radio buttons and "Verify
// All"; OnBoxClicked relies on this to leave the flags alone.
uint32_t BitOf(int id) {
  for (const BoxBit& box : kBoxBits)
    if (box.id == id) return box.bit;
  return 0;
}

void SetFlag(uint32_t bit, bool on) {
  if (on)
    ProgramFlags |= bit;
  else
    ProgramFlags &= ~bit;
}

bool PhoenixRom() { return (RomInfo.flags & layout::kPhoenix) != 0; }

// The six boxes "Verify All" governs, in the order its unchecking walks them, with the
// option that decides whether each comes back checked.
struct GovernedBox {
  // The option is a pointer to a member, so one loop can read a different field of RunOptions for
  // each box.
  int id;
  int32_t RunOptionsRecord::*option;
};
constexpr GovernedBox kGoverned[] = {
    {kBiosSizeId, &RunOptionsRecord::verifySize},     {kModelIdId, &RunOptionsRecord::verifyModelId},
    {kChecksumId, &RunOptionsRecord::verifyChecksum}, {kReleaseDateId, &RunOptionsRecord::verifyReleaseDate},
    {kPowerId, &RunOptionsRecord::verifyPower},       {kPasswordId, &RunOptionsRecord::verifyPassword},
};

}  // namespace

CVerifyPage::CVerifyPage() : CPropertyPage(VerifyPageTemplate()) {
  for (const BoxBit& box : kBoxBits) {
    // A copy of the id is captured by value, since the handler runs long after the loop has ended.
    const int id = box.id;
    MapCommand(id, [this, id] { OnBoxClicked(id); });
  }
  // The radio buttons are mapped separately because they are not in kBoxBits: they share the
  // reboot and shutdown bits with the two hidden boxes.
  MapCommand(kRebootRadioId, [this] { OnBoxClicked(kRebootRadioId); });
  MapCommand(kShutdownRadioId, [this] { OnBoxClicked(kShutdownRadioId); });
  MapCommand(kVerifyAllId, [this] { OnVerifyAll(); });
  MapCommand(kMakeZsetId, [this] { OnMakeZset(); });
}

void CVerifyPage::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, kDoNotFlashOldBiosId, doNotFlashOldBiosBox);
  DDX_Control(dx, kHiddenShutdownId, hiddenShutdownBox);
  DDX_Control(dx, kHiddenRebootId, hiddenRebootBox);
  DDX_Control(dx, kExecuteFromNewBiosId, executeFromNewBiosBox);
  DDX_Control(dx, kLoadDefaultCmosId, loadDefaultCmosBox);
  DDX_Control(dx, kReleaseDateId, releaseDateBox);
  DDX_Control(dx, kPowerId, powerBox);
  DDX_Control(dx, kPasswordId, passwordBox);
  DDX_Control(dx, kModelIdId, modelIdBox);
  DDX_Control(dx, kChecksumId, checksumBox);
  DDX_Control(dx, kBiosSizeId, biosSizeBox);
  DDX_Control(dx, kVerifyAllId, verifyAllBox);
}

BOOL CVerifyPage::OnSetActive() {
  TheRequestControlsLock().Apply(*this);
  return TRUE;
}

BOOL CVerifyPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  if (PhoenixRom()) {
    ShowDlgItem(kBiosSizeId, SW_HIDE);
    ShowDlgItem(kExecuteFromNewBiosId, SW_HIDE);
  }
  const RunOptionsRecord& o = RunOptions;
  // One option that is off is enough to leave "Verify All" unchecked; the boxes are then set one
  // by one from their options.
  const bool allSix =
      o.verifyChecksum && o.verifyModelId && o.verifyPassword && o.verifyPower && o.verifyReleaseDate && o.verifySize;
  CheckBox(kVerifyAllId, allSix);
  // Setting a check mark from code sends no click message, so the handler is called by hand here
  // and after each CheckBox below.
  OnVerifyAll();
  // Shutdown wins when both are on; with neither, no radio button is chosen.
  if (o.shutdown) {
    CheckBox(kShutdownRadioId, true);
    OnBoxClicked(kShutdownRadioId);
  } else if (o.reboot) {
    CheckBox(kRebootRadioId, true);
    OnBoxClicked(kRebootRadioId);
  }
  if (o.loadDefaultCmos) {
    CheckBox(kLoadDefaultCmosId, true);
    OnBoxClicked(kLoadDefaultCmosId);
  }
  if (o.executeFromNewBios) {
    CheckBox(kExecuteFromNewBiosId, true);
    OnBoxClicked(kExecuteFromNewBiosId);
  }
  // Comes after the verify boxes are set, because it can override one: with verifyReleaseDate off,
  // this still checks the release date box and sets its bit.
  if (o.doNotFlashOldBios) {
    CheckBox(kDoNotFlashOldBiosId, true);
    OnBoxClicked(kDoNotFlashOldBiosId);
  }
  return TRUE;
}

void CVerifyPage::OnVerifyAll() {
  const bool phoenix = PhoenixRom();
  if (Checked(kVerifyAllId)) {
    // The bits are set directly, not through the boxes' handlers.
    for (const int id : {kBiosSizeId, kModelIdId, kChecksumId, kReleaseDateId, kPasswordId, kPowerId}) {
      const bool on = !(id == kChecksumId && phoenix);  // a Phoenix image carries no checksum to verify
      CheckBox(id, on);
      // The boxes are disabled so that none can be changed while "Verify All" stays checked.
      EnableDlgItem(id, FALSE);
      SetFlag(BitOf(id), on);
    }
    return;
  }
  for (const GovernedBox& box : kGoverned) {
    // The continue skips the enabling below, so on a Phoenix ROM a checksum box disabled by
    // "Verify All" stays disabled, and its bit is cleared.
    if (box.id == kChecksumId && phoenix) {
      CheckBox(kChecksumId, false);
      OnBoxClicked(kChecksumId);
      continue;
    }
    EnableDlgItem(box.id, TRUE);
    // A box whose option is off keeps its check mark, and its bit its value.
    if (RunOptions.*box.option) {
      CheckBox(box.id, true);
      OnBoxClicked(box.id);
    }
  }
}

void CVerifyPage::OnBoxClicked(int id) {
  const bool checked = Checked(id);
  switch (id) {
    case kReleaseDateId:
      SetFlag(flags::kVerifyReleaseDate, checked);
      // Refusing an older BIOS needs the date check.
      if (!checked && Checked(kDoNotFlashOldBiosId)) {
        CheckBox(kDoNotFlashOldBiosId, false);
        OnBoxClicked(kDoNotFlashOldBiosId);
      }
      return;
    case kDoNotFlashOldBiosId:
      SetFlag(flags::kDoNotFlashOldBios, checked);
      // The reverse link: checking this box brings the date check with it. The nested call finds
      // the date box checked and goes no further.
      if (checked && !Checked(kReleaseDateId)) {
        CheckBox(kReleaseDateId, true);
        OnBoxClicked(kReleaseDateId);
      }
      return;
    case kRebootRadioId:
      // Only the chosen button's handler runs, so it has to clear the other one's bit itself;
      // otherwise reboot and shutdown could both be set.
      if (checked) ProgramFlags &= ~flags::kShutdown;
      SetFlag(flags::kReboot, checked);
      return;
    case kShutdownRadioId:
      if (checked) ProgramFlags &= ~flags::kReboot;
      SetFlag(flags::kShutdown, checked);
      return;
    default:
      if (const uint32_t bit = BitOf(id)) SetFlag(bit, checked);
      return;
  }
}

void CVerifyPage::OnMakeZset() { MakeZsetFile(Handle()); }

}  // namespace zentrel::ui
