/*
 * Turns a component menu tree into a temporary QMenu, runs it, and maps the chosen action back to
 * its menu item through the pointer stored in the action's data.
 */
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
      // The raw item pointer is what popUp reads back. It stays valid only while the menu tree
      // does.
      action->setData(QVariant::fromValue(static_cast<void*>(item)));
    }
  }
}

vcl::TMenuItem* popUp(const vcl::TPopupMenu& menu, const QPoint& globalPos, QWidget* parent) {
  // The menu and its actions are destroyed on return, so only the item pointer leaves.
  QMenu qmenu(parent);
  qmenu.setObjectName(QString::fromStdString(menu.Name()));
  qmenu.setFont(designFont());
  fillMenu(qmenu, menu.Items());
  // The item chosen in the menu or any of its submenus, however it was triggered.
  QAction* chosen = nullptr;
  QObject::connect(&qmenu, &QMenu::triggered, &qmenu, [&chosen](QAction* a) { chosen = a; });
  if (QAction* returned = qmenu.exec(globalPos); chosen == nullptr)
    chosen = returned;
  // Separators and submenu titles carry no data, and a dismissed menu leaves chosen null, so both
  // cases give null.
  if (chosen == nullptr || !chosen->data().isValid())
    return nullptr;
  return static_cast<vcl::TMenuItem*>(chosen->data().value<void*>());
}

}  // namespace gui
