#include "ui/pages/keep_data_page.h"

#include "records/run_state.h"
#include "records/bios_image.h"
#include "ui/pages/request_controls.h"

namespace zentrel::ui {
namespace {

using namespace keep_data_page;
using R = RunOptionsRecord;

// The boot block has no found bit (0) because its test reads ImageRecord instead. The size 14 is
// also part of KeepBoxes' return type, so a new row means changing both.
constexpr KeepBoxEntry kKeepBoxes[14] = {
    {kBbvlId, flags::kKeepBbvl, KeepAreaTest::FoundBit, status::kFoundBbvl, &R::keepBbvl},
    {kBootBlockId, flags::kKeepBootBlock, KeepAreaTest::BootBlock, 0, &R::keepBootBlock},
    {kDmiId, flags::kKeepDmi, KeepAreaTest::DmiOutsidePhoenix, status::kFoundDmi, &R::keepDmiData},
    {kEscdId, flags::kKeepEscd, KeepAreaTest::FoundBit, status::kFoundEscd, &R::keepEscdData},
    {kFingerprintId, flags::kKeepFingerprint, KeepAreaTest::FoundBit, status::kFoundFingerprint, &R::keepFingerprint},
    {kInvertEepromId, flags::kKeepInvertEeprom, KeepAreaTest::FoundBit, status::kFoundInvertEeprom,
     &R::keepInvertEeprom},
    {kKbcId, flags::kKeepKbc, KeepAreaTest::FoundBit, status::kFoundKbc, &R::keepKbc},
    {kMasterLogoId, flags::kKeepMasterLogo, KeepAreaTest::FoundBit, status::kFoundMasterLogo, &R::keepMasterLogo},
    {kPasswordId, flags::kKeepPassword, KeepAreaTest::FoundBit, status::kFoundPassword, &R::keepPassword},
    {kScPasswordId, flags::kKeepScPassword, KeepAreaTest::FoundBit, status::kFoundScPassword, &R::keepScPassword},
    {kSlaveLogoId, flags::kKeepSlaveLogo, KeepAreaTest::FoundBit, status::kFoundSlaveLogo, &R::keepSlaveLogo},
    {kHdcpKeyId, flags::kKeepHdcpKey, KeepAreaTest::FoundBit, status::kFoundHdcpKey, &R::keepHdcpKey},
    {kEventLogId, flags::kKeepEventLog, KeepAreaTest::FoundBit, status::kFoundEventLog, &R::keepEventLog},
    {kSlpDataId, flags::kKeepSlpData, KeepAreaTest::FoundBit, status::kFoundSlpData, &R::keepSlpData},
};

bool PhoenixRom() { return (RomInfo.flags & layout::kPhoenix) != 0; }

const KeepBoxEntry* FindBox(int id) {
  for (const KeepBoxEntry& box : kKeepBoxes)
    if (box.id == id) return &box;
  return nullptr;
}

}  // namespace

std::span<const KeepBoxEntry, 14> KeepBoxes() { return kKeepBoxes; }

// For example, with status::kFoundDmi set the DMI box is offered on other ROMs but refused when
// RomInfo.flags has layout::kPhoenix. The boot block depends on the loaded image's record and not
// on RunStatus.
bool KeepAreaOffered(const KeepBoxEntry& box) {
  switch (box.test) {
    case KeepAreaTest::FoundBit:
      return (RunStatus & box.foundBit) != 0;
    case KeepAreaTest::BootBlock:
      return ImageRecord.bootBlockPresent != 0;
    // A Phoenix ROM's DMI data is never carried over by this choice.
    case KeepAreaTest::DmiOutsidePhoenix:
      return !PhoenixRom() && (RunStatus & box.foundBit) != 0;
  }
  return false;
}

CKeepDataPage::CKeepDataPage() : CPropertyPage(KeepDataPageTemplate()) {
  MapCommand(kForceUpdateAllId, [this] { ApplyForceUpdateAll(); });
  for (const KeepBoxEntry& box : kKeepBoxes) {
    const int id = box.id;
    // The id is captured by value, because the handler runs long after the loop variable is gone.
    MapCommand(id, [this, id] { OnKeepBoxClicked(id); });
  }
}

void CKeepDataPage::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, kForceUpdateAllId, forceUpdateAllBox);
  DDX_Control(dx, kHdcpKeyId, hdcpKeyBox);
  DDX_Control(dx, kEventLogId, eventLogBox);
  DDX_Control(dx, kSlpDataId, slpDataBox);
  DDX_Control(dx, kInvertEepromId, invertEepromBox);
  DDX_Control(dx, kSlaveLogoId, slaveLogoBox);
  DDX_Control(dx, kScPasswordId, scPasswordBox);
  DDX_Control(dx, kPasswordId, passwordBox);
  DDX_Control(dx, kMasterLogoId, masterLogoBox);
  DDX_Control(dx, kKbcId, kbcBox);
  DDX_Control(dx, kFingerprintId, fingerprintBox);
  DDX_Control(dx, kEscdId, escdBox);
  DDX_Control(dx, kDmiId, dmiBox);
  DDX_Control(dx, kBootBlockId, bootBlockBox);
  DDX_Control(dx, kBbvlId, bbvlBox);
}

BOOL CKeepDataPage::OnSetActive() {
  // The General page's FlashBios applies the same lock to the other pages when it starts; doing it
  // again here covers a page that is opened while the lock is held.
  TheRequestControlsLock().Apply(*this);
  return TRUE;
}

BOOL CKeepDataPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  RunOptions.keepDataPageReady = 1;
  RefreshKeepChoices();
  return TRUE;
}

// Everything off (keepAll 0 and no keep option) checks the force-update box. With keepEscdData at
// 1, a Phoenix ROM still has it checked while imageLoaded is 0 and unchecked once that is set; any
// other ROM has it unchecked from the start.
void CKeepDataPage::RefreshKeepChoices() {
  bool anyKeepOption = false;
  for (const KeepBoxEntry& box : kKeepBoxes) anyKeepOption = anyKeepOption || RunOptions.*box.option != 0;
  bool forceUpdateAll;
  if (RunOptions.keepAll == 0 && !anyKeepOption) {
    forceUpdateAll = true;
  } else {
    // Before a load a Phoenix ROM's areas are not known yet.
    forceUpdateAll = PhoenixRom() && RunOptions.imageLoaded == 0;
  }
  CheckDlgButton(kForceUpdateAllId, forceUpdateAll ? BST_CHECKED : BST_UNCHECKED);
  // Checking a box from code runs no click handler, so the effect is applied by hand.
  ApplyForceUpdateAll();
}

// Checking force-update discards the user's own choices: after it is unchecked again, only boxes
// whose option is 1, or all of them under keepAll, come back checked.
void CKeepDataPage::ApplyForceUpdateAll() {
  if (IsDlgButtonChecked(kForceUpdateAllId) == BST_CHECKED) {
    ProgramFlags &= flags::kClearKeepBits;
    for (const KeepBoxEntry& box : kKeepBoxes) {
      CheckDlgButton(box.id, BST_UNCHECKED);
      EnableDlgItem(box.id, FALSE);
    }
    return;
  }
  for (const KeepBoxEntry& box : kKeepBoxes) {
    if (KeepAreaOffered(box)) {
      EnableDlgItem(box.id, TRUE);
      // An option that is off leaves the box and its bit as they are.
      if (RunOptions.*box.option == 1) {
        CheckDlgButton(box.id, BST_CHECKED);
        // Reads the check just made and sets the keep bit.
        OnKeepBoxClicked(box.id);
      }
    } else {
      CheckDlgButton(box.id, BST_UNCHECKED);
      EnableDlgItem(box.id, FALSE);
      // The bit goes with the box; otherwise an area that is no longer offered would still be
      // marked to be kept.
      ProgramFlags &= ~box.keepBit;
    }
  }
  // Has to come after the loop above, which clears the bits of boxes that are not offered. It is
  // not reached while force-update is checked.
  if (RunOptions.keepAll == 1) {
    // Every keep bit, also of the boxes that stay disabled.
    for (const KeepBoxEntry& box : kKeepBoxes) {
      CheckDlgButton(box.id, BST_CHECKED);
      OnKeepBoxClicked(box.id);
    }
  }
}

// Copies the box's present state into its bit instead of toggling it, so calling it twice changes
// nothing. An id outside the table is ignored.
void CKeepDataPage::OnKeepBoxClicked(int id) {
  const KeepBoxEntry* box = FindBox(id);
  if (!box) return;
  if (IsDlgButtonChecked(id) == BST_CHECKED)
    ProgramFlags |= box->keepBit;
  else
    ProgramFlags &= ~box->keepBit;
}

}  // namespace zentrel::ui
