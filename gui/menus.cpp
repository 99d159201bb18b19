#include "gui/menus.h"

#include <QAction>
#include <QMenu>

#include "gui/style.h"

namespace gui {

void fillMenu(QMenu& menu, const vcl::TMenuItem& items) {
  for (vcl::TMenuItem* item : items.Items()) {
    const QString caption = QString::fromStdString(item->Caption());
    if (item->IsSeparator()) {
      menu.addSeparator();
    } else if (item->Count() > 0) {
      QMenu* sub = menu.addMenu(caption);
      sub->setObjectName(QString::fromStdString(item->Name()));
      fillMenu(*sub, *item);
    } else {
      QAction* action = menu.addAction(caption);
      action->setObjectName(QString::fromStdString(item->Name()));
      action->setData(QVariant::fromValue(static_cast<void*>(item)));
    }
  }
}

vcl::TMenuItem* popUp(const vcl::TPopupMenu& menu, const QPoint& globalPos, QWidget* parent) {
  QMenu qmenu(parent);
  qmenu.setObjectName(QString::fromStdString(menu.Name()));
  qmenu.setFont(designFont());
  fillMenu(qmenu, menu.Items());
  QAction* chosen = qmenu.exec(globalPos);
  if (chosen == nullptr)
    return nullptr;
  return static_cast<vcl::TMenuItem*>(chosen->data().value<void*>());
}

}  // namespace gui
