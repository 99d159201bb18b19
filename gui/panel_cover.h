// While the viewer panel is shown, the controls it covers leave the window:
// hidden under it, so that no key reaches them (the focus chain, their access
// keys) and assistive technology does not read them; the focus goes into the
// panel. When the panel hides they come back as their controls say, and the
// focus goes back where it was.
#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

#include "components/control.h"

namespace gui {

class PanelCover {
 public:
  // A control shown below the panel, in stacking order: a container before
  // what it holds.
  struct Below {
    const vcl::TControl* control;
    QWidget* widget;
    bool container;  // covered in part, it stays; what it holds is judged alone
  };

  // Brings what is hidden in line with the panel as it now is.
  void update(QWidget* panel, bool shown, const std::vector<Below>& below);
  // Whether a widget is hidden under the panel: its control's visibility
  // shows once the panel has gone.
  bool covers(const QWidget* widget) const;

 private:
  void uncover();

  std::vector<Below> hidden_;
  QPointer<QWidget> focusBefore_;
};

}  // namespace gui
