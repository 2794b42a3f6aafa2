// The command line: a character-driven state machine over the upper-cased text that
// stores each switch's effects in RunOptions the moment its last letter matches and
// ignores everything else. It never reports an error and never stops early.
#pragma once

#include <string>

namespace zentrel {

// Upper-cases text in place (a to z only) and runs the switches in it. A null text
// does nothing.
void ParseCommandLine(char* text);
// The same on a copy; the text ends at its first NUL byte, as a C string would.
void ParseCommandLine(const std::string& text);

// The command-line text of a Linux program: the arguments after the program's name,
// joined by single blanks.
std::string JoinCommandLine(int argc, char** argv);

}  // namespace zentrel
