// A list box. Lines go in where the framework puts them (a sorted list has sorted
// them already); an owner-drawn list paints each line through the list's DrawItem
// on a context over the view's painter; the horizontal extent is the width the view
// scrolls over. Selection and scrolling by the user go back to the framework.
#pragma once

#include <QListWidget>
#include <QStyledItemDelegate>

#include "ui/qt/control_widgets.h"

namespace zentrel::ui::qt {

class ListBoxWidget : public QListWidget, public ControlView {
 public:
  ListBoxWidget(const ControlLink& link, QWidget* parent);
  void Sync(const ControlState& state, ControlChange change, int index) override;

  const ControlLink& Link() const { return link_; }
  bool OwnerDrawn() const { return ownerDrawn_; }
  // Pixels the lines span (the horizontal extent) and each line's height.
  int Extent() const;
  int LineHeight() const;
  // A line's rectangle widened to its whole row.
  QRect RowRect(const QRect& line) const;

  QRect visualRect(const QModelIndex& index) const override;
  QModelIndex indexAt(const QPoint& point) const override;

 protected:
  // A list with the keyboard focus shows it: a focus frame inside its view, whether or
  // not a line is selected.
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Reload(const ControlState& state);
  void ReportTopIndex();

  ControlLink link_;
  bool ownerDrawn_ = false;
  bool syncing_ = false;
};

class ListLineDelegate : public QStyledItemDelegate {
 public:
  explicit ListLineDelegate(ListBoxWidget* list);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  ListBoxWidget* list_;
};

}  // namespace zentrel::ui::qt
