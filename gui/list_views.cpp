#include "gui/list_views.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace gui {

ComponentListModel::ComponentListModel(vcl::TComponent& component, RowSource source,
                                       QObject* parent)
    : QAbstractListModel(parent), component_(component), source_(std::move(source)) {
  rows_ = source_.count();
  component_.addObserver(this);
}

ComponentListModel::~ComponentListModel() {
  component_.removeObserver(this);
}

int ComponentListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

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
    case IndentRole:
      return source_.indent ? source_.indent(row) : 0;
    default:
      return {};
  }
}

void ComponentListModel::rowsInserted(vcl::TComponent&, int first, int count) {
  if (count <= 0)
    return;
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
  emit currentMoved(source_.current());
}

void ComponentListModel::propertyChanged(vcl::TComponent&, std::string_view property) {
  if (property != "Selected" && property != "ItemIndex")
    return;
  if (rows_ > 0) {
    emit dataChanged(index(0), index(rows_ - 1), {SelectedRole, CurrentRole});
  }
  if (property == "ItemIndex")
    emit currentMoved(source_.current());
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(height_);
  return size;
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
  if (index.data(ComponentListModel::SelectedRole).toBool())
    opt.state |= QStyle::State_Selected;
  if (index.data(ComponentListModel::CurrentRole).toBool() &&
      (option.state & QStyle::State_HasFocus) == 0 && opt.widget != nullptr &&
      opt.widget->hasFocus()) {
    opt.state |= QStyle::State_HasFocus;
  }
  opt.rect.setLeft(opt.rect.left() + 10 * index.data(ComponentListModel::IndentRole).toInt());
  opt.decorationSize = QSize(16, 16);
  QStyledItemDelegate::paint(painter, opt, index);
}

ComponentListView::ComponentListView(ComponentListModel* model, int rowHeight, ListInput input,
                                     QWidget* parent)
    : QListView(parent), input_(std::move(input)) {
  setModel(model);
  setItemDelegate(new RowDelegate(rowHeight, this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setIconSize(QSize(16, 16));
  setFocusPolicy(Qt::StrongFocus);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  connect(model, &ComponentListModel::currentMoved, this, [this](int row) {
    if (row >= 0 && row < this->model()->rowCount())
      scrollTo(this->model()->index(row, 0));
  });
}

void ComponentListView::mousePressEvent(QMouseEvent* event) {
  // Only the left button selects: a right click leaves the selection alone.
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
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

void ComponentListView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}

void ComponentListView::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
}

void ComponentListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  const int row = indexAt(event->position().toPoint()).row();
  if (row >= 0 && input_.dblClick)
    input_.dblClick(row);
}

void ComponentListView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      if (input_.key)
        input_.key(-1);
      return;
    case Qt::Key_Down:
      if (input_.key)
        input_.key(+1);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (input_.enter)
        input_.enter();
      return;
    default:
      QListView::keyPressEvent(event);
  }
}

void ComponentListView::contextMenuEvent(QContextMenuEvent* event) {
  if (!input_.popupMenu) {
    event->ignore();
    return;
  }
  event->accept();
  input_.popupMenu(event->globalPos());
}

}  // namespace gui
