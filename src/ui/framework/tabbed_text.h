// A box's text with tab characters, laid out in columns as the system's box lays it
// out: each tab (or run of tabs) ends a column, so the descriptions of a usage text
// ("/kdmi<TAB>Keep DMI Data") start in one column, whatever the width of what comes
// before them. Hosts show the columns their own way: a table in a window, blanks on a
// terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zentrel::ui {

// The lines of the text, each split into its columns; a line without a tab is one cell.
std::vector<std::vector<std::string>> TabbedColumns(std::string_view text);
// The text with its tabs replaced by blanks so that the columns line up in a font
// whose characters are all as wide (a terminal); text without a tab comes back as it is.
std::string AlignTabbedText(std::string_view text);

}  // namespace zentrel::ui
