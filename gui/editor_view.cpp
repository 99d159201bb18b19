#include "gui/editor_view.h"

#include <QContextMenuEvent>

namespace gui {

namespace {

// Paragraphs longer than this are not laid out whole by the rich view.
constexpr std::size_t kLongParagraphBytes = 256 * 1024;

// Formatted text is shown by the rich view, unless one of its paragraphs is
// so long that laying it out whole would stall the window: the plain view
// then shows it in pieces, with the weight, slant, underline and colour of
// its runs (fonts and sizes aside).
bool wantsRichView(const vcl::TRichEdit& model) {
  const auto& runs = model.Runs();
  const bool formatted =
      runs.size() > 1 || (runs.size() == 1 && runs.front().format != vcl::richtext::CharFormat{});
  if (!formatted)
    return false;
  const auto& doc = model.Document();
  return doc.line(doc.longestLine()).size() <= kLongParagraphBytes;
}

}  // namespace

EditorView::EditorView(vcl::TRichEdit& model,
                       std::function<void(const std::function<void()>&)> dispatch,
                       std::function<void(const QPoint&)> popupMenu, QWidget* parent)
    : QStackedWidget(parent),
      model_(model),
      popupMenu_(popupMenu),
      plain_(new PlainTextView(model, dispatch, popupMenu, this)),
      rich_(new RichEditView(model, dispatch, popupMenu, this)) {
  // The views hear of the model through this one, which tells only the view
  // that shows it.
  model_.removeObserver(plain_);
  model_.removeObserver(rich_);
  model_.addObserver(this);
  addWidget(plain_);
  addWidget(rich_);
  setCurrentWidget(rich_);
  showIn(wantsRichView(model_));
}

EditorView::~EditorView() {
  model_.removeObserver(this);
}

void EditorView::showIn(bool rich) {
  if ((currentWidget() == rich_) == rich)
    return;
  // The window's focus, whether or not the window is active.
  const bool focused = window()->focusWidget() == currentWidget();
  if (rich) {
    rich_->showModel();
    setCurrentWidget(rich_);
  } else {
    rich_->release();
    plain_->showModel();
    setCurrentWidget(plain_);
  }
  // The focus given to the editor goes to the view that shows the text.
  setFocusProxy(currentWidget());
  if (focused)
    currentWidget()->setFocus();
}

void EditorView::changed(vcl::TComponent& component, vcl::Property property) {
  // A new text chooses its view; an edit in the rich view keeps it there,
  // even when it leaves no formatting.
  const bool shown = currentWidget() == rich_;
  if (property == vcl::Property::Text && !(shown && rich_->editing()) &&
      wantsRichView(model_) != shown) {
    showIn(!shown);
    return;
  }
  if (shown)
    rich_->changed(component, property);
  else
    plain_->changed(component, property);
}

void EditorView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (popupMenu_)
    popupMenu_(event->globalPos());
}

}  // namespace gui
