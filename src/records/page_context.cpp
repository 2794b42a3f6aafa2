#include "records/page_context.h"

namespace zentrel {

void AppendAndSelect(LineList& list, const std::string& text) {
  const int count = list.GetCount();
  list.InsertLine(-1, text);
  list.SetCurSel(count);
}

void InsertAtTop(LineList& list, const std::string& text) { list.InsertLine(list.GetTopIndex(), text); }

}  // namespace zentrel
