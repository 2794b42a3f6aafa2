#include "ui/qt/list_box_widget.h"

#include <QPainter>
#include <QScrollBar>

#include "ui/framework/window_messages.h"
#include "ui/qt/dialog_font.h"
#include "ui/qt/painter_dc.h"
#include "ui/qt/qt_text.h"

namespace zentrel::ui::qt {

ListBoxWidget::ListBoxWidget(const ControlLink& link, QWidget* parent) : QListWidget(parent), link_(link) {
  ownerDrawn_ = (link.state->style & style::kListOwnerDrawFixed) != 0;
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  // Makes the scroll bar's value the index of the top line, which indexAt, ReportTopIndex and Sync
  // rely on.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy((link.state->style & style::kVScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setFrameStyle((link.state->style & style::kBorder) ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
  setFocusPolicy((link.state->style & style::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
  setItemDelegate(new ListLineDelegate(this));
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
    if (syncing_) return;
    if (CWnd* control = link_.Control()) host_input::SelectListItem(*control, row);
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (!syncing_) ReportTopIndex();
  });
}

int ListBoxWidget::Extent() const {
  const CWnd* control = link_.Control();
  return control && control->State() ? control->State()->horizontalExtent : 0;
}

int ListBoxWidget::LineHeight() const {
  // The item height the framework scrolls by: the character height of the dialog's font.
  return BaseUnitsOf(font()).y;
}

QRect ListBoxWidget::RowRect(const QRect& line) const {
  QRect row = line;
  row.setWidth(std::max(line.width(), viewport()->width() - line.x()));
  return row;
}

QRect ListBoxWidget::visualRect(const QModelIndex& index) const {
  const QRect line = QListWidget::visualRect(index);
  if (!index.isValid() || line.height() <= 0) return line;
  return RowRect(QRect(line.x(), line.y(), std::max(line.width(), 0), line.height()));
}

QModelIndex ListBoxWidget::indexAt(const QPoint& point) const {
  // Lines are of one height and scroll by whole lines: the row under the point is the
  // line, wherever its text ends.
  if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width()) return {};
  const int row = verticalScrollBar()->value() + point.y() / std::max(1, LineHeight());
  return row < count() ? model()->index(row, 0) : QModelIndex();
}

void ListBoxWidget::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  if (!hasFocus()) return;
  // The dotted frame a list box draws around its caret line, here around the whole
  // view: it shows even while no line is selected.
  QPainter painter(viewport());
  painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
  painter.drawRect(viewport()->rect().adjusted(1, 1, -2, -2));
}

void ListBoxWidget::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  viewport()->update();
}

void ListBoxWidget::focusOutEvent(QFocusEvent* event) {
  QListWidget::focusOutEvent(event);
  viewport()->update();
}

void ListBoxWidget::ReportTopIndex() {
  if (CWnd* control = link_.Control()) host_input::ScrollList(*control, verticalScrollBar()->value());
}

// Must run with syncing_ set, as clearing and selecting can emit currentRowChanged. The top index
// goes last because selecting a row can scroll the view.
void ListBoxWidget::Reload(const ControlState& state) {
  clear();
  for (const ListItem& item : state.items) addItem(ToQString(item.text));
  if (state.curSel >= 0 && state.curSel < count()) setCurrentRow(state.curSel);
  verticalScrollBar()->setValue(state.topIndex);
}

void ListBoxWidget::Sync(const ControlState& state, ControlChange change, int index) {
  syncing_ = true;
  const int top = verticalScrollBar()->value();
  switch (change) {
    case ControlChange::ListInserted:
      // The index counts in state.items, which must already hold the new line.
      if (index >= 0 && index < static_cast<int>(state.items.size()))
        insertItem(index, ToQString(state.items[static_cast<size_t>(index)].text));
      break;
    case ControlChange::ListDeleted:
      // takeItem hands the item over without freeing it, hence the delete.
      if (index >= 0 && index < count()) delete takeItem(index);
      break;
    case ControlChange::ListReset: clear(); break;
    case ControlChange::ListSelection:
      if (state.curSel >= 0 && state.curSel < count()) {
        setCurrentRow(state.curSel);
        // The line is brought into view, however many lines this view shows.
        scrollToItem(item(state.curSel), QAbstractItemView::EnsureVisible);
      } else {
        setCurrentRow(-1);
      }
      break;
    case ControlChange::ListTopIndex: verticalScrollBar()->setValue(state.topIndex); break;
    // Lays the lines out again so that sizeHint picks up the new extent.
    case ControlChange::ListExtent: scheduleDelayedItemsLayout(); break;
    case ControlChange::ListItemData: viewport()->update(); break;
    case ControlChange::Style:
    case ControlChange::Redraw:
      // The items are rebuilt only when the counts differ; otherwise the lines are just repainted.
      if (count() != static_cast<int>(state.items.size())) Reload(state);
      viewport()->update();
      break;
    default: break;
  }
  syncing_ = false;
  // Scrolling caused by the change itself was muted by syncing_, so the framework learns of the
  // new top line here. A ListTopIndex change came from the framework and is not sent back.
  if (verticalScrollBar()->value() != top && change != ControlChange::ListTopIndex) ReportTopIndex();
}

ListLineDelegate::ListLineDelegate(ListBoxWidget* list) : QStyledItemDelegate(list), list_(list) {}

void ListLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // A line spans the whole row, as wide as the view when it is narrower.
  QStyleOptionViewItem row = option;
  row.rect = list_->RowRect(option.rect);
  CWnd* control = list_->Link().Control();
  if (!list_->OwnerDrawn() || !control) {
    QStyledItemDelegate::paint(painter, row, index);
    return;
  }
  UINT state = 0;
  if (option.state & QStyle::State_Selected) state |= ODS_SELECTED;
  if (option.state & QStyle::State_HasFocus) state |= ODS_FOCUS;
  const QRect r = row.rect;
  // The framework's drawing may alter the painter or run past the line; the clip confines it to
  // this row and the restore brings the painter's state back for the next one.
  painter->save();
  painter->setClipRect(r);
  PainterDC dc(painter, list_->font());
  PaintListItem(*control, index.row(), state, Rect::FromXYWH(r.x(), r.y(), r.width(), r.height()), dc);
  painter->restore();
}

QSize ListLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The extent is the width to scroll over; a system-drawn line is at least its text.
  // (A line still spans the view: see the list's visualRect and indexAt.)
  int width = list_->Extent();
  if (!list_->OwnerDrawn()) width = std::max(width, QStyledItemDelegate::sizeHint(option, index).width());
  return QSize(width, list_->LineHeight());
}

}  // namespace zentrel::ui::qt
