// The Verify page, for engineers: each box sets or clears one ProgramFlags bit at
// once (which checks run before flashing, how the programming request is shaped, what
// follows it), and "Make ZSET.TXT" exports the choices as a zset file. The page never
// writes RunOptions: the boxes and ProgramFlags are its whole state.
#pragma once

#include <cstdint>

#include "ui/framework/framework.h"

namespace zentrel::ui {

namespace verify_page {
constexpr uint32_t kTemplateId = 131;
constexpr int kVerifyAllId = 1031;
constexpr int kModelIdId = 1032;
constexpr int kChecksumId = 1033;
constexpr int kReleaseDateId = 1034;
constexpr int kBiosSizeId = 1035;
constexpr int kPasswordId = 1036;
constexpr int kPowerId = 1037;
constexpr int kHiddenRebootId = 1007;
constexpr int kHiddenShutdownId = 1047;
constexpr int kDoNotFlashOldBiosId = 1050;
constexpr int kRebootRadioId = 1048;
constexpr int kShutdownRadioId = 1049;
constexpr int kLoadDefaultCmosId = 1023;
constexpr int kExecuteFromNewBiosId = 1022;
constexpr int kMakeZsetId = 1001;
}  // namespace verify_page

const DialogTemplate& VerifyPageTemplate();

class CVerifyPage : public CPropertyPage {
 public:
  CVerifyPage();

  BOOL OnInitDialog() override;
  // A page first shown while the flash sequence runs comes up locked.
  BOOL OnSetActive() override;
  void DoDataExchange(CDataExchange* dx) override;

  // "Verify All" checked: the six verify boxes checked (Phoenix: the checksum box
  // unchecked) and disabled, their bits set. Unchecked: the boxes enabled again and
  // those whose option is on checked.
  void OnVerifyAll();
  // The handler of one box or radio button: its bit follows its check mark, with the
  // links between 1034 and 1050 and between the two radio buttons.
  void OnBoxClicked(int id);
  void OnMakeZset();

  // One member per box, bound by the data exchange in this order.
  CButton doNotFlashOldBiosBox;   // 1050
  CButton hiddenShutdownBox;      // 1047
  CButton hiddenRebootBox;        // 1007
  CButton executeFromNewBiosBox;  // 1022
  CButton loadDefaultCmosBox;     // 1023
  CButton releaseDateBox;         // 1034
  CButton powerBox;               // 1037
  CButton passwordBox;            // 1036
  CButton modelIdBox;             // 1032
  CButton checksumBox;            // 1033
  CButton biosSizeBox;            // 1035
  CButton verifyAllBox;           // 1031

 private:
  bool Checked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }
  void CheckBox(int id, bool checked) { CheckDlgButton(id, checked ? BST_CHECKED : BST_UNCHECKED); }
};

}  // namespace zentrel::ui
