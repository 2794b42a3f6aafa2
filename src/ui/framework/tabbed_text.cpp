/*
 * Splits text into lines and tab-separated cells, then pads the cells with blanks so that columns
 * line up. AlignTabbedText measures the cells from TabbedColumns in a first pass and writes them
 * in a second.
 */
#include "ui/framework/tabbed_text.h"

#include <algorithm>

namespace zentrel::ui {
namespace {

constexpr size_t kColumnGap = 2;

}  // namespace

std::vector<std::vector<std::string>> TabbedColumns(std::string_view text) {
  std::vector<std::vector<std::string>> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::vector<std::string> cells{std::string()};
    // The last tab of a run opens the next cell: a, tab, tab, b gives two cells. A tab at the end
    // of the line opens an empty one.
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '\t') {
        cells.back() += line[i];
      } else if (i + 1 < line.size() && line[i + 1] != '\t') {
        cells.emplace_back();  // a run of tabs ends one column
      } else if (i + 1 == line.size()) {
        cells.emplace_back();
      }
    }
    lines.push_back(std::move(cells));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string AlignTabbedText(std::string_view text) {
  if (text.find('\t') == std::string_view::npos) return std::string(text);
  const std::vector<std::vector<std::string>> lines = TabbedColumns(text);
  std::vector<size_t> widths;
  for (const auto& cells : lines) {
    if (cells.size() < 2) continue;
    // A line's last cell is not measured, so long descriptions widen no column.
    for (size_t c = 0; c + 1 < cells.size(); ++c) {
      if (widths.size() <= c) widths.resize(c + 1, 0);
      widths[c] = std::max(widths[c], cells[c].size());
    }
  }
  std::string out;
  for (size_t l = 0; l < lines.size(); ++l) {
    const auto& cells = lines[l];
    for (size_t c = 0; c < cells.size(); ++c) {
      out += cells[c];
      // With first cells of 2 and 5 characters, the shorter gets 5 + 2 - 2 = 5 blanks, and both
      // second cells start at column 7.
      if (c + 1 < cells.size()) out.append(widths[c] + kColumnGap - cells[c].size(), ' ');
    }
    if (l + 1 < lines.size()) out += '\n';
  }
  return out;
}

}  // namespace zentrel::ui
