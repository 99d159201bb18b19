// Virtual list views over the components' items: a model that reads rows from
// the component on demand, a delegate that draws the component's selection,
// and a view that passes raw input on instead of keeping a selection itself.
#pragma once

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <algorithm>
#include <functional>

#include "components/control.h"
#include "components/list_keys.h"

namespace vcl {
class TDirectoryListBox;
class TFileListBox;
}  // namespace vcl

namespace gui {

// What a model needs of a list component, row by row.
struct RowSource {
  std::function<int()> count;
  std::function<QString(int)> text;
  std::function<QPixmap(int)> glyph;  // optional
  std::function<int(int)> indent;     // optional: depth of the row
  std::function<bool(int)> selected;
  std::function<int()> current;
};

// The rows of the folder and file lists, in the window and the save dialog.
RowSource directoryRows(const vcl::TDirectoryListBox& dir);
RowSource fileRows(const vcl::TFileListBox& list);

class ComponentListModel : public QAbstractListModel, public vcl::ComponentObserver {
  Q_OBJECT

 public:
  // FocusRole: the row that shows the focus (the current one, else the first).
  enum Role { SelectedRole = Qt::UserRole + 1, CurrentRole, IndentRole, FocusRole };

  ComponentListModel(vcl::TComponent& component, RowSource source, QObject* parent = nullptr);
  ~ComponentListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // The component's notices: rows are told after the fact, so while Qt is
  // told of an insertion or removal, rows are read through the old numbering.
  void rowsInserted(vcl::TComponent& component, int first, int count) override;
  void rowsRemoved(vcl::TComponent& component, int first, int count) override;
  void rowsReset(vcl::TComponent& component) override;
  void changed(vcl::TComponent& component, vcl::Property property) override;
  // The row that shows the focus, -1 when there is none.
  int focusedRow() const { return rows_ > 0 ? std::clamp(source_.current(), 0, rows_ - 1) : -1; }

 signals:
  void currentMoved(int row);

 private:
  int sourceRow(int row) const;

  vcl::TComponent& component_;
  RowSource source_;
  int rows_ = 0;
  // The change being told: +count inserted or -count removed at `first`.
  int shiftFirst_ = 0;
  int shift_ = 0;
};

// Draws rows of a fixed height with the component's selection and focus.
class RowDelegate : public QStyledItemDelegate {
 public:
  RowDelegate(int rowHeight, QObject* parent) : QStyledItemDelegate(parent), height_(rowHeight) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  // A row whose text is cut shows it whole in a tooltip.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // Whether the row's text is wider than the room the row gives it.
  bool textCut(const QStyleOptionViewItem& option, const QModelIndex& index) const;

 private:
  int height_;
};

// What the user does to a list, in the component's terms.
struct ListInput {
  std::function<void(int row)> click;
  std::function<void(int row)> ctrlClick;  // optional: falls back to click
  std::function<void(int row)> dblClick;
  // A moving key, with the number of rows the view shows.
  std::function<void(vcl::ListKey key, int pageRows)> key;
  // The letters typed so far (a pause starts afresh).
  std::function<void(const QString& typed)> typed;
  std::function<void()> enter;                   // optional
  std::function<void(const QPoint&)> popupMenu;  // only for lists that carry a menu
};

class ComponentListView : public QListView {
  Q_OBJECT

 public:
  ComponentListView(ComponentListModel* model, int rowHeight, ListInput input,
                    QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // The focused row's box: where the menu key and Shift+F10 open the menu.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 private:
  int pageRows() const;

  ListInput input_;
  int rowHeight_;
  QString typed_;
  QElapsedTimer sinceTyped_;
};

}  // namespace gui
