// Why a run that fails ends: the text of its failure box (noted also where no box may
// be shown, in a silent or remote run), said once on standard error as the run ends,
// so that a caller that sees only a status also learns the reason. --quiet leaves the
// line out; a failure already said on standard error is not said again.
#pragma once

#include <string>
#include <string_view>

namespace zentrel {

// The first reason noted is the one said.
void NoteEndReason(std::string_view text);
// A line naming the failure has gone to standard error already.
void NoteEndReasonSaid();

// The line for a run ending with this result code and status, or empty when the
// status is 0, --quiet was given or the reason was said already: the noted reason with
// what the result code stands for, or that alone.
std::string EndReasonLine(int resultCode, int exitStatus);

// What a result code stands for, in words ("the model ID of the image differs from
// the machine's").
const char* ResultCodeMeaning(int resultCode);

void ResetEndReason();

}  // namespace zentrel
