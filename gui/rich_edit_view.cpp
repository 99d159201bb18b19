#include "gui/rich_edit_view.h"

#include <QContextMenuEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace gui {

int codePointsBefore(const QString& text, int units) {
  units = std::clamp(units, 0, static_cast<int>(text.size()));
  int points = units;
  for (int i = 0; i < units; ++i) {
    if (text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
      --points;
  }
  return points;
}

int unitsBefore(const QString& text, int codePoints) {
  int units = 0;
  for (int seen = 0; seen < codePoints && units < text.size(); ++seen) {
    units += (text.at(units).isHighSurrogate() && units + 1 < text.size() &&
              text.at(units + 1).isLowSurrogate())
                 ? 2
                 : 1;
  }
  return units;
}

namespace {

QTextCharFormat toQt(const vcl::richtext::CharFormat& f) {
  QTextCharFormat out;
  if (f.bold)
    out.setFontWeight(QFont::Bold);
  out.setFontItalic(f.italic);
  out.setFontUnderline(f.underline);
  if (!f.fontName.empty())
    out.setFontFamilies({QString::fromStdString(f.fontName)});
  if (f.size > 0)
    out.setFontPointSize(f.size);
  if (f.color != 0)
    out.setForeground(QColor::fromRgb(f.color));
  return out;
}

}  // namespace

RichEditView::RichEditView(vcl::TRichEdit& model,
                           std::function<void(const std::function<void()>&)> dispatch,
                           std::function<void(const QPoint&)> popupMenu, QWidget* parent)
    : QTextEdit(parent),
      model_(model),
      dispatch_(std::move(dispatch)),
      popupMenu_(std::move(popupMenu)) {
  setAcceptRichText(false);
  setLineWrapMode(QTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setUndoRedoEnabled(false);
  showModelText();
  model_.addObserver(this);
  // The editor's own menu never shows: a right click opens the window's.
  viewport()->installEventFilter(this);
  connect(this, &QTextEdit::textChanged, this, &RichEditView::editedByUser);
  connect(this, &QTextEdit::cursorPositionChanged, this, &RichEditView::selectionMovedByUser);
  connect(this, &QTextEdit::selectionChanged, this, &RichEditView::selectionMovedByUser);
}

RichEditView::~RichEditView() {
  model_.removeObserver(this);
}

QString RichEditView::viewText() const {
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

void RichEditView::propertyChanged(vcl::TComponent&, std::string_view property) {
  if (applying_)
    return;
  if (property == "Text") {
    showModelText();
  } else if (property == "Selection") {
    showModelSelection();
  }
}

void RichEditView::showModelText() {
  applying_ = true;
  {
    const QSignalBlocker blocker(this);
    clear();
    QTextCursor cursor(document());
    const std::string& text = model_.Text();
    const QString all = QString::fromStdString(text);
    for (const auto& run : model_.Runs()) {
      const int from = unitsBefore(all, run.start);
      const int to = unitsBefore(all, run.start + run.length);
      cursor.insertText(all.mid(from, to - from), toQt(run.format));
    }
    if (model_.Runs().empty() && !all.isEmpty())
      cursor.insertText(all);
  }
  applying_ = false;
  showModelSelection();
}

void RichEditView::showModelSelection() {
  applying_ = true;
  {
    const QSignalBlocker blocker(this);
    const QString text = viewText();
    QTextCursor cursor(document());
    const int start = model_.SelStart();
    const int end = start + model_.SelLength();
    cursor.setPosition(unitsBefore(text, start));
    cursor.setPosition(unitsBefore(text, end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
  }
  applying_ = false;
}

void RichEditView::editedByUser() {
  if (applying_)
    return;
  const QString before = QString::fromStdString(model_.Text());
  const QString after = viewText();
  // The edit is the part between the common beginning and the common end.
  const int shorter = static_cast<int>(std::min(before.size(), after.size()));
  int prefix = 0;
  while (prefix < shorter && before.at(prefix) == after.at(prefix))
    ++prefix;
  int suffix = 0;
  while (suffix < shorter - prefix &&
         before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix)) {
    ++suffix;
  }
  // Never split a surrogate pair.
  if (prefix > 0 && before.size() > prefix && before.at(prefix).isLowSurrogate())
    --prefix;
  const int removedUnits = static_cast<int>(before.size()) - prefix - suffix;
  const int addedUnits = static_cast<int>(after.size()) - prefix - suffix;
  if (removedUnits == 0 && addedUnits == 0)
    return;
  const int start = codePointsBefore(before, prefix);
  const int removed = codePointsBefore(before, prefix + removedUnits) - start;
  const std::string added = after.mid(prefix, addedUnits).toStdString();
  applying_ = true;
  dispatch_([&] { model_.userReplace(start, removed, added); });
  applying_ = false;
  selectionMovedByUser();
}

void RichEditView::selectionMovedByUser() {
  if (applying_)
    return;
  const QString text = viewText();
  const QTextCursor cursor = textCursor();
  const int anchor = codePointsBefore(text, cursor.anchor());
  const int position = codePointsBefore(text, cursor.position());
  applying_ = true;
  model_.SetSelection(anchor, position - anchor);
  applying_ = false;
}

bool RichEditView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport() && event->type() == QEvent::ContextMenu) {
    contextMenuEvent(static_cast<QContextMenuEvent*>(event));
    return true;
  }
  return QTextEdit::eventFilter(watched, event);
}

void RichEditView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (popupMenu_)
    popupMenu_(event->globalPos());
}

}  // namespace gui
