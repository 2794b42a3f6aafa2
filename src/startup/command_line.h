// The command line: a character-driven state machine that stores each switch's
// effects in RunOptions the moment its last letter matches and ignores everything
// else. It never reports an error and never stops early. Switches match without
// regard to case; a /F: name is the rest of its own argument, with its case kept.
#pragma once

#include <string>
#include <vector>

namespace zentrel {

// Runs the switches in the program's arguments, one argument a unit as the shell split
// them. Between arguments the machine sees one blank, so that switches behave as in
// one text of blank-separated words; a file name ends with its argument, and every
// character of it, '/' and blanks included, belongs to the name. An argument ends at
// its first NUL byte, as a C string would.
void ParseCommandLine(const std::vector<std::string>& arguments);

// The arguments after the program's name.
std::vector<std::string> ArgumentsOf(int argc, char** argv);

}  // namespace zentrel
