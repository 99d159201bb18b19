/*
 * Adapts list components to Qt's model/view classes: a RowSource reads a component's rows on
 * demand, ComponentListModel turns its notices into Qt's row signals and roles, RowDelegate draws
 * selection and focus from those roles, and ComponentListView passes clicks and keys back to the
 * component through ListInput. The selection lives only in the component; when it changes, the
 * model emits dataChanged and currentMoved and the view repaints and follows. The component and
 * its RowSource must outlive the model and view, since their lambdas hold references to them.
 */
#include "gui/list_views.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <utility>

#include "components/directory_list_box.h"
#include "components/file_list_box.h"
#include "gui/glyphs.h"

namespace gui {

// Rows of a directory list, as the component says each entry shows.
RowSource directoryRows(const vcl::TDirectoryListBox& dir) {
  // Each lambda holds a reference to the component, so rows always show its present state.
  RowSource rows;
  rows.count = [&dir] { return dir.Count(); };
  rows.text = [&dir](int i) {
    const std::string_view name = dir.EntryName(i);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  };
  rows.glyph = [&dir](int i) { return folderGlyph(dir.Opened(i)); };
  rows.indent = [&dir](int i) { return dir.Depth(i); };
  rows.selected = [&dir](int i) { return i == dir.ItemIndex(); };
  rows.current = [&dir] { return dir.ItemIndex(); };
  return rows;
}

// No indent is set here, so the model gives every file row a depth of 0.
RowSource fileRows(const vcl::TFileListBox& list) {
  RowSource rows;
  rows.count = [&list] { return list.Count(); };
  rows.text = [&list](int i) {
    return QString::fromStdString(list.Items()[static_cast<std::size_t>(i)]);
  };
  rows.glyph = [&list](int i) {
    return list.Items().folder(static_cast<std::size_t>(i)) ? folderGlyph(false) : fileGlyph();
  };
  rows.selected = [&list](int i) { return list.Selected(i); };
  rows.current = [&list] { return list.ItemIndex(); };
  return rows;
}

ComponentListModel::ComponentListModel(vcl::TComponent& component, RowSource source,
                                       QObject* parent)
    : QAbstractListModel(parent), component_(component), source_(std::move(source)) {
  // rows_ is Qt's count of rows, kept apart from the component's so it can lag behind while an
  // insertion or removal is being announced.
  rows_ = source_.count();
  component_.addObserver(this);
}

ComponentListModel::~ComponentListModel() {
  component_.removeObserver(this);
}

int ComponentListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

// Maps Qt's old numbering onto the component's new rows. With 2 rows inserted at 3, old row 5 is
// source row 7. With 2 removed at 3, old rows 3 and 4 are gone (-1) and old row 5 is source row 3.
int ComponentListModel::sourceRow(int row) const {
  if (shift_ > 0 && row >= shiftFirst_)
    return row + shift_;
  if (shift_ < 0 && row >= shiftFirst_) {
    return row < shiftFirst_ - shift_ ? -1 : row + shift_;
  }
  return row;
}

QVariant ComponentListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const int row = sourceRow(index.row());
  // Covers rows removed from the component before the model is told.
  if (row < 0 || row >= source_.count())
    return {};
  switch (role) {
    case Qt::DisplayRole:
      return source_.text(row);
    case Qt::DecorationRole:
      return source_.glyph ? QVariant(source_.glyph(row)) : QVariant();
    case SelectedRole:
      return source_.selected(row);
    case CurrentRole:
      return source_.current() == row;
    // With no current entry (-1), row 0 shows the focus.
    case FocusRole:
      return std::max(0, source_.current()) == row;
    case IndentRole:
      return source_.indent ? source_.indent(row) : 0;
    default:
      return {};
  }
}

void ComponentListModel::rowsInserted(vcl::TComponent&, int first, int count) {
  if (count <= 0)
    return;
  // shift_ holds only while beginInsertRows runs and is cleared once rows_ matches the component,
  // so data() reads rows straight through afterwards.
  shiftFirst_ = first;
  shift_ = count;
  beginInsertRows(QModelIndex(), first, first + count - 1);
  rows_ += count;
  shift_ = 0;
  endInsertRows();
}

void ComponentListModel::rowsRemoved(vcl::TComponent&, int first, int count) {
  if (count <= 0)
    return;
  shiftFirst_ = first;
  shift_ = -count;
  beginRemoveRows(QModelIndex(), first, first + count - 1);
  rows_ -= count;
  shift_ = 0;
  endRemoveRows();
}

void ComponentListModel::rowsReset(vcl::TComponent&) {
  beginResetModel();
  rows_ = source_.count();
  endResetModel();
  // Sent after the reset so the view can put its current index back on the component's entry.
  emit currentMoved(source_.current());
}

void ComponentListModel::changed(vcl::TComponent&, vcl::Property property) {
  if (property != vcl::Property::Selected && property != vcl::Property::ItemIndex)
    return;
  if (rows_ > 0) {
    // Any row's selection may have changed, so every row is repainted, but only for the three
    // roles that depend on it.
    emit dataChanged(index(0), index(rows_ - 1), {SelectedRole, CurrentRole, FocusRole});
  }
  if (property == vcl::Property::ItemIndex)
    emit currentMoved(source_.current());
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // Every row has the same height, which matches the view's uniform item sizes.
  size.setHeight(height_);
  return size;
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  // Qt's own selection and focus flags are dropped; only the component's state, read through the
  // roles, sets them.
  opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
  if (index.data(ComponentListModel::SelectedRole).toBool())
    opt.state |= QStyle::State_Selected;
  if (index.data(ComponentListModel::FocusRole).toBool() && opt.widget != nullptr &&
      opt.widget->hasFocus()) {
    opt.state |= QStyle::State_HasFocus;
  }
  // Indents 10 pixels per level of depth. textCut must use the same figure, or the tooltip test
  // would measure the wrong room.
  opt.rect.setLeft(opt.rect.left() + 10 * index.data(ComponentListModel::IndentRole).toInt());
  opt.decorationSize = QSize(16, 16);
  QStyledItemDelegate::paint(painter, opt, index);
  // The list that has the focus shows it round its current entry, whatever
  // the style does for item views.
  if ((opt.state & QStyle::State_HasFocus) != 0) {
    painter->save();
    QPen pen(opt.palette.color((opt.state & QStyle::State_Selected) != 0 ? QPalette::HighlightedText
                                                                         : QPalette::Text));
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Shrunk by one pixel so the right and bottom edges fall inside the row.
    painter->drawRect(opt.rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
}

bool RowDelegate::textCut(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  // initStyleOption fills in the text and font metrics that the width test below uses.
  initStyleOption(&opt, index);
  opt.rect.setLeft(opt.rect.left() + 10 * index.data(ComponentListModel::IndentRole).toInt());
  opt.decorationSize = QSize(16, 16);
  const QWidget* widget = opt.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
  // A row is as wide as its text; the visible part ends with the view.
  if (const auto* view = qobject_cast<const QAbstractItemView*>(widget))
    textRect.setRight(std::min(textRect.right(), view->viewport()->width() - 1));
  // The style keeps a margin each side of the text.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  return opt.fontMetrics.horizontalAdvance(opt.text) > textRect.width() - 2 * margin;
}

bool RowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                            const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip)
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  // Shows the full text only when it is cut, and hides any old tooltip otherwise.
  if (index.isValid() && textCut(option, index)) {
    QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view);
  } else {
    QToolTip::hideText();
  }
  // Returning true keeps the base class from showing its own tooltip.
  return true;
}

ComponentListView::ComponentListView(ComponentListModel* model, int rowHeight, ListInput input,
                                     QWidget* parent)
    : QListView(parent), input_(std::move(input)), rowHeight_(rowHeight) {
  setModel(model);
  setItemDelegate(new RowDelegate(rowHeight, this));
  setUniformItemSizes(true);
  // The component holds the selection, so the view keeps none of its own.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setIconSize(QSize(16, 16));
  setFocusPolicy(Qt::StrongFocus);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  // The view's current index follows the component's: assistive technology
  // hears of the row the user moved to.
  connect(model, &ComponentListModel::currentMoved, this, [this](int row) {
    // Row numbers outside the model, such as -1, leave the view's current index where it is.
    if (row >= 0 && row < this->model()->rowCount()) {
      const QModelIndex index = this->model()->index(row, 0);
      scrollTo(index);
      // setCurrentIndex is called only when the index actually changes.
      if (index != currentIndex())
        setCurrentIndex(index);
    }
  });
}

QVariant ComponentListView::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query != Qt::ImCursorRectangle)
    return QListView::inputMethodQuery(query);
  // The model is the ComponentListModel given to the constructor.
  const int row = static_cast<const ComponentListModel*>(model())->focusedRow();
  const QRect box = row >= 0 ? visualRect(model()->index(row, 0)) : QRect();
  const QRect shown = box.intersected(viewport()->rect());
  // A row scrolled out of sight: the top of the list.
  const QRect at = shown.isEmpty() ? QRect(0, 0, viewport()->width(), rowHeight_) : shown;
  // Viewport coordinates are turned into the widget's own.
  return at.translated(viewport()->pos());
}

void ComponentListView::mousePressEvent(QMouseEvent* event) {
  // Only the left button selects: a right click leaves the selection alone.
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  // Focus is taken even when the click lands below the last row. The base class is not called, so
  // Qt never moves its own current index or selection.
  setFocus(Qt::MouseFocusReason);
  const int row = indexAt(event->position().toPoint()).row();
  if (row < 0)
    return;
  if ((event->modifiers() & Qt::ControlModifier) != 0 && input_.ctrlClick) {
    input_.ctrlClick(row);
  } else if (input_.click) {
    input_.click(row);
  }
}

// Accepted without calling the base class, so drags neither select nor start a drag.
void ComponentListView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}

void ComponentListView::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
}

// Qt sends this in place of the second press, so click does not fire again for it.
void ComponentListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  const int row = indexAt(event->position().toPoint()).row();
  if (row >= 0 && input_.dblClick)
    input_.dblClick(row);
}

int ComponentListView::pageRows() const {
  // Both counts are at least 1: a 200 pixel viewport with 18 pixel rows gives 11.
  return std::max(1, viewport()->height() / std::max(1, rowHeight_));
}

void ComponentListView::keyPressEvent(QKeyEvent* event) {
  static const std::pair<int, vcl::ListKey> moves[] = {
      {Qt::Key_Up, vcl::ListKey::Up},         {Qt::Key_Down, vcl::ListKey::Down},
      {Qt::Key_Home, vcl::ListKey::Home},     {Qt::Key_End, vcl::ListKey::End},
      {Qt::Key_PageUp, vcl::ListKey::PageUp}, {Qt::Key_PageDown, vcl::ListKey::PageDown},
  };
  for (const auto& [qtKey, key] : moves) {
    if (event->key() == qtKey) {
      // A moving key ends any typed search, so the next letter starts a new one.
      typed_.clear();
      if (input_.key)
        input_.key(key, pageRows());
      event->accept();
      return;
    }
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (input_.enter)
      input_.enter();
    event->accept();
    return;
  }
  const QString text = event->text();
  const bool plain = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
  // Ctrl and Alt combinations and unprintable text are not treated as typing.
  if (plain && !text.isEmpty() && text.at(0).isPrint() && input_.typed) {
    // Letters typed within the keyboard input interval add to the search ("d" then "o" gives
    // "do"). A longer pause starts it afresh.
    if (!sinceTyped_.isValid() || sinceTyped_.elapsed() > QApplication::keyboardInputInterval())
      typed_.clear();
    sinceTyped_.start();
    typed_ += text;
    input_.typed(typed_);
    event->accept();
    return;
  }
  // Other keys (Tab among them) keep their usual meaning; the view's own
  // moves would leave the component behind, so they are not passed on.
  event->ignore();
}

void ComponentListView::focusInEvent(QFocusEvent* event) {
  QListView::focusInEvent(event);
  // Repaints so the dotted focus frame, which depends on hasFocus, shows or goes away.
  viewport()->update();
}

void ComponentListView::focusOutEvent(QFocusEvent* event) {
  QListView::focusOutEvent(event);
  viewport()->update();
}

void ComponentListView::contextMenuEvent(QContextMenuEvent* event) {
  if (!input_.popupMenu) {
    // Ignored, so the event goes on to the parent widget.
    event->ignore();
    return;
  }
  event->accept();
  input_.popupMenu(event->globalPos());
}

}  // namespace gui
