// The editor of the viewer panel: formatted text in the rich view, any other
// text (and formatted text with a paragraph too long for the rich view) in
// the plain view, which reads its lines from the model and so shows texts of
// any length at once. One of them shows the model at a time.
#pragma once

#include <QStackedWidget>

#include <functional>

#include "components/rich_edit.h"
#include "gui/plain_text_view.h"
#include "gui/rich_edit_view.h"

namespace gui {

class EditorView : public QStackedWidget, public vcl::ComponentObserver {
  Q_OBJECT

 public:
  EditorView(vcl::TRichEdit& model, std::function<void(const std::function<void()>&)> dispatch,
             std::function<void(const QPoint&)> popupMenu, QWidget* parent = nullptr);
  ~EditorView() override;

  void changed(vcl::TComponent& component, vcl::Property property) override;

  PlainTextView* plainView() const { return plain_; }
  RichEditView* richView() const { return rich_; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void showIn(bool rich);

  vcl::TRichEdit& model_;
  std::function<void(const QPoint&)> popupMenu_;
  PlainTextView* plain_;
  RichEditView* rich_;
};

}  // namespace gui
