// Context menus shown from the components' menus.
#pragma once

#include <QPoint>

#include "components/menu.h"

class QMenu;
class QWidget;

namespace gui {

// Fills `menu` with the items of `items`: separators, submenus and actions
// whose data is the item they stand for.
void fillMenu(QMenu& menu, const vcl::TMenuItem& items);

// Opens the menu at the mouse and returns the item the user chose (never a
// separator or a submenu title), or null when the menu was dismissed.
vcl::TMenuItem* popUp(const vcl::TPopupMenu& menu, const QPoint& globalPos, QWidget* parent);

}  // namespace gui
