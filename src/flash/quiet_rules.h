// When the flash operations may speak: a box needs neither silent nor remote; the
// progress dialog and the status lines only need a run that is not silent.
#pragma once

#include "records/run_state.h"
#include "platform/win32api/message_box.h"

namespace zentrel::flash {

inline bool BoxesAllowed() { return !RunOptions.silent && !RunOptions.remote; }
inline bool LinesAllowed() { return !RunOptions.silent; }

inline constexpr char kErrorCaption[] = "Zentrel Error";
inline constexpr char kWarningCaption[] = "Zentrel Warning";
inline constexpr unsigned kFailureBoxStyle = platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST;
inline constexpr unsigned kQuestionBoxStyle = platform::MB_ICONWARNING | platform::MB_TOPMOST;

}  // namespace zentrel::flash
