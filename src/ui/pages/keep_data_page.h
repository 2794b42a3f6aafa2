// The Keep Data page, for engineers: which data areas of the current ROM are carried
// into the new image. Each of the fourteen keep boxes is one keep bit of ProgramFlags,
// offered only when its area was found; "Force to update All BIOS" turns them all off.
// The page keeps no copy of the choices: the boxes and ProgramFlags are its state.
#pragma once

#include <cstdint>
#include <span>

#include "records/run_state.h"
#include "ui/framework/framework.h"

namespace zentrel::ui {

namespace keep_data_page {
constexpr uint32_t kTemplateId = 130;
constexpr int kForceUpdateAllId = 1019;
constexpr int kBbvlId = 1025;
constexpr int kBootBlockId = 1020;
constexpr int kDmiId = 1039;
constexpr int kEscdId = 1021;
constexpr int kFingerprintId = 1028;
constexpr int kInvertEepromId = 1042;
constexpr int kKbcId = 1040;
constexpr int kMasterLogoId = 1017;
constexpr int kPasswordId = 1016;
constexpr int kScPasswordId = 1029;
constexpr int kSlaveLogoId = 1018;
constexpr int kHdcpKeyId = 1051;
constexpr int kEventLogId = 1052;
constexpr int kSlpDataId = 1053;
// Shown but never enabled, checked or read.
constexpr int kNeverUsedIds[] = {1024, 1038, 1026, 1027, 1030, 1041, 1007};
}  // namespace keep_data_page

const DialogTemplate& KeepDataPageTemplate();

// Where a keep box's area counts as found.
enum class KeepAreaTest { FoundBit, BootBlock, DmiOutsidePhoenix };

struct KeepBoxEntry {
  int id;
  uint32_t keepBit;  // of ProgramFlags
  KeepAreaTest test;
  uint32_t foundBit;  // of RunStatus
  int32_t RunOptionsRecord::*option;
};

// The fourteen keep boxes in the order the page updates them.
std::span<const KeepBoxEntry, 14> KeepBoxes();

// Whether a box's area was found (in the ROM or the loaded image).
bool KeepAreaOffered(const KeepBoxEntry& box);

class CKeepDataPage : public CPropertyPage {
 public:
  CKeepDataPage();

  // Sets keepDataPageReady, then RefreshKeepChoices.
  BOOL OnInitDialog() override;
  // A page first shown while the flash sequence runs comes up locked.
  BOOL OnSetActive() override;
  void DoDataExchange(CDataExchange* dx) override;

  // After an image load (through the main window, once the page is ready): decides
  // "Force to update All BIOS" from the options and the layout, then applies it.
  void RefreshKeepChoices();
  // The handler of 1019: all keep bits off and the boxes disabled, or the boxes of the
  // areas found offered again with the options' choices.
  void ApplyForceUpdateAll();
  // The handler of a keep box: its bit follows its check mark.
  void OnKeepBoxClicked(int id);

  // Bound by the data exchange in this order.
  CButton forceUpdateAllBox;  // 1019
  CButton hdcpKeyBox;         // 1051
  CButton eventLogBox;        // 1052
  CButton slpDataBox;         // 1053
  CButton invertEepromBox;    // 1042
  CButton slaveLogoBox;       // 1018
  CButton scPasswordBox;      // 1029
  CButton passwordBox;        // 1016
  CButton masterLogoBox;      // 1017
  CButton kbcBox;             // 1040
  CButton fingerprintBox;     // 1028
  CButton escdBox;            // 1021
  CButton dmiBox;             // 1039
  CButton bootBlockBox;       // 1020
  CButton bbvlBox;            // 1025
};

}  // namespace zentrel::ui
