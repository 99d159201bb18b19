/*
 * Gives controls the names a screen reader says, and lets the program's own widgets claim an
 * accessibility role. A name comes from the kNames table, matched on the control's name; a button
 * with a caption gets an empty name instead, so its caption is what is said. A role is stored as a
 * widget property, which a factory installed by the first call to giveAccessibleRole turns into a
 * QAccessibleWidget with that role.
 */
#include "gui/accessible_names.h"

#include <QAccessibleWidget>

#include <string_view>

#include "components/button.h"
#include "gui/editor_view.h"

namespace gui {

namespace {

struct Name {
  std::string_view control;
  const char* name;
};

// Labels say their caption, and the group boxes of the panes their title.
constexpr Name kNames[] = {
    {"file1", "Départ : fichiers"},
    {"dir1", "Départ : dossiers"},
    {"drive1", "Départ : lecteur"},
    {"FilterComboBox1", "Départ : types de fichiers"},
    {"file2", "Destination : fichiers"},
    {"dir2", "Destination : dossiers"},
    {"drive2", "Destination : lecteur"},
    {"ListBox1", "Boîte"},
    {"GroupBox3", "Commandes"},
    {"ProgressBar1", "Progression"},
    {"BitBtn2", "Afficher"},
    {"Panel1", "Visionneuse"},
    {"Image1", "Image"},
    {"RichEdit1", "Editeur de texte"},
    {"MPcd", "Musique CD"},
    {"file3", "Départ : tous les fichiers"},
};

constexpr const char* kRoleProperty = "fmAccessibleRole";

// A widget without the property gets nullptr, which leaves Qt's usual interface in place.
QAccessibleInterface* roleFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr)
    return nullptr;
  const QVariant role = widget->property(kRoleProperty);
  if (!role.isValid())
    return nullptr;
  return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void giveAccessibleRole(QWidget& widget, QAccessible::Role role) {
  // A function-local static, so the factory is installed once, by the first call, however many
  // widgets get a role.
  static const bool installed = [] {
    QAccessible::installFactory(roleFactory);
    return true;
  }();
  (void)installed;
  widget.setProperty(kRoleProperty, static_cast<int>(role));
}

void nameForAssistiveTechnology(const vcl::TControl& control, QWidget& widget) {
  QString name;
  for (const Name& n : kNames) {
    if (n.control == control.Name())
      name = QString::fromUtf8(n.name);
  }
  if (const auto* button = dynamic_cast<const vcl::TButton*>(&control);
      button != nullptr && !button->Caption().empty()) {
    name.clear();
  }
  // A control absent from the table and never named is left alone; otherwise its earlier name is
  // replaced, or cleared when the new one is empty.
  if (name.isEmpty() && widget.accessibleName().isEmpty())
    return;
  widget.setAccessibleName(name);
  // The editor shows its text in one of two views.
  if (auto* editor = qobject_cast<EditorView*>(&widget)) {
    editor->plainView()->setAccessibleName(name);
    editor->richView()->setAccessibleName(name);
  }
}

}  // namespace gui
