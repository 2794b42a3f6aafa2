// How the run options become ProgramFlags bits, the option string of an image block,
// and the exit status a calling script sees.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentrel {

// ExitCode of a refusal that has no code of its own (exit status 128): an image without
// a trusted signature, a kept area that a table puts outside its bytes, a resulting ROM
// without a flash module.
constexpr int32_t kExitImageRefused = 19;

// The option string carries 34 characters: '1' is on, any other character off.
constexpr size_t kOptionStringLength = 34;

// Stores the start-up defaults: every option 0 (or empty) except keepDmiData,
// keepBootBlock and fileNameRelative (1) and pollingTime (5); ExitCode, ProgramFlags,
// RunStatus and the run-state flags 0. The paths (programDir, exeName, settingsPath)
// are kept.
void StoreDefaultOptions();

struct RunOptionsRecord;

// True for the option of a switch that chooses what to keep (/KALL, /KDMI, /KBBK,
// /KPSW, /WB, /CD): the command line notes it in keepChoiceGiven, and only then does an
// image's option string leave the keep options alone.
bool ChoosesKeptData(int32_t RunOptionsRecord::*field);

// ORs the bit of every keep option that is on into ProgramFlags; never clears one.
void ApplyKeepOptions();
// ORs the bit of every verify and function option that is on; never clears one.
void ApplyFunctionOptions();

// Applies the option string of an image block: its keep positions unless a keep switch
// was given (keepChoiceGiven), its restart positions unless any switch was
// (commandLineOptions), its verify positions unless /FORCE, the rest always. Reads exactly kOptionStringLength
// characters: the caller checks that they lie inside its buffer. Null does nothing.
void ApplyOptionString(const char* options);

// The process exit status of an ExitCode; values outside the table give 128.
int ExitStatusOf(int32_t exitCode);

}  // namespace zentrel
