// The name a screen reader says for each control: what it is, in French (a
// list by its group's caption and its role). A button says its caption, and
// the name here only while it has none.
#pragma once

#include <QAccessible>
#include <QWidget>

#include "components/control.h"

namespace gui {

void nameForAssistiveTechnology(const vcl::TControl& control, QWidget& widget);

// A widget of the program's own that assistive technology should take for
// what it shows (a picture), not for a bare container.
void giveAccessibleRole(QWidget& widget, QAccessible::Role role);

}  // namespace gui
