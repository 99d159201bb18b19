/*
 * Gives assistive technology a text and editable-text interface for PlainTextView, which paints
 * its text itself. PlainTextAccessible converts between Qt's UTF-16 offsets and document points
 * with units() and point(), and reads and edits text through the view and its model's Document.
 * segment works out the character, word, sentence or line around an offset within that offset's
 * shown line, and the before and after queries reuse it. The factory is installed at most once a
 * process. announceEdit and announceCaret turn the view's edits and caret moves into Qt
 * accessibility events.
 */
#include "gui/plain_text_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <algorithm>

#include "gui/plain_text_view.h"

namespace gui {

namespace {

QString q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The editor as assistive technology sees it: an editable text of many lines.
// Qt's default boundaries search the whole text; here words, sentences and
// lines are looked for in the line around the offset, so that a long text
// costs the line read, not the text.
class PlainTextAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
 public:
  // The interface wraps the view itself and reads everything from it on demand, so it holds no
  // copy of the text.
  explicit PlainTextAccessible(PlainTextView* view)
      : QAccessibleWidget(view, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Qt asks for each interface by type, so this object hands itself out as each of the two text
    // interfaces and leaves every other type to QAccessibleWidget.
    if (type == QAccessible::TextInterface)
      return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.multiLine = true;
    s.selectableText = true;
    s.focusable = true;
    return s;
  }

  // The whole text is read through the text interface, not as a value.
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Value ? QString() : QAccessibleWidget::text(t);
  }

  // --- selection and caret -----------------------------------------------
  int selectionCount() const override { return view()->caret() != view()->anchor() ? 1 : 0; }
  // Both outputs are zeroed first, so an index other than 0, or an empty selection, reports 0..0.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || selectionCount() == 0)
      return;
    *start = units(std::min(view()->caret(), view()->anchor()));
    *end = units(std::max(view()->caret(), view()->anchor()));
  }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  // Removing the selection collapses it onto the caret, leaving the caret where it was.
  void removeSelection(int index) override {
    if (index == 0)
      view()->select(view()->caret(), view()->caret());
  }
  void setSelection(int index, int start, int end) override {
    // `start` becomes the anchor and `end` the caret, so a range given backwards leaves the caret
    // at its lower end.
    if (index == 0)
      view()->select(point(start), point(end));
  }
  int cursorPosition() const override { return units(view()->caret()); }
  void setCursorPosition(int position) override {
    view()->select(point(position), point(position));
  }

  // --- text ------------------------------------------------------------------
  int characterCount() const override { return units(doc().length()); }
  QString text(int start, int end) const override {
    const int from = point(start);
    // point() turns a negative offset into 0, and the length passed to slice is measured in
    // points, not in UTF-16 units.
    return q(doc().slice(from, point(end) - from));
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                       int* end) const override {
    return segment(offset, type, start, end);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                           int* end) const override {
    // The segment holding `offset` is found first. The one before it is the segment holding the
    // unit just before its start, so a LineBoundary query in a line starting at unit 10 returns
    // the line that holds unit 9. At the text's start, or with NoBoundary, there is nothing
    // before, and -1..-1 is reported.
    int s = 0, e = 0;
    segment(offset, type, &s, &e);
    if (s <= 0 || type == QAccessible::NoBoundary) {
      *start = *end = -1;
      return {};
    }
    return segment(s - 1, type, start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                          int* end) const override {
    int s = 0, e = 0;
    segment(offset, type, &s, &e);
    // The segment after is the one holding the current segment's end, and -1..-1 is reported once
    // that end reaches the text's length.
    if (e >= characterCount() || type == QAccessible::NoBoundary) {
      *start = *end = -1;
      return {};
    }
    return segment(e, type, start, end);
  }

  // --- geometry --------------------------------------------------------------
  QRect characterRect(int offset) const override {
    // The view's rectangle is in the view's own coordinates, and Qt wants screen coordinates.
    const QRect box = view()->characterRect(point(offset));
    return QRect(view()->mapToGlobal(box.topLeft()), box.size());
  }
  int offsetAtPoint(const QPoint& global) const override {
    const QPoint local = view()->mapFromGlobal(global);
    // A point outside the view gives -1, as Qt expects for no character.
    if (!view()->rect().contains(local))
      return -1;
    return units(view()->characterAt(local));
  }
  void scrollToSubstring(int start, int) override { view()->showCharacter(point(start)); }
  // The text carries no attributes, so one run spans the whole text.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

  // --- editing -------------------------------------------------------------
  void deleteText(int start, int end) override { replaceText(start, end, {}); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    // Both ends are turned into points before the view replaces the span; an empty `text` deletes
    // it.
    const int from = point(start);
    view()->replaceText(from, point(end) - from, text);
  }

 private:
  PlainTextView* view() const { return static_cast<PlainTextView*>(widget()); }
  const vcl::richtext::Document& doc() const { return view()->model().Document(); }
  int units(int point) const { return doc().utf16Offset(point); }
  // Negative UTF-16 offsets are taken as 0 before the document maps them to a point.
  int point(int units) const { return doc().pointAtUtf16(std::max(0, units)); }

  // The character, word, sentence or line holding `offset`, and where it lies.
  QString segment(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const {
    // The offset is clamped to 0..characterCount() before the boundary is worked out.
    const int total = characterCount();
    // An offset inside a surrogate pair stands for the pair's character.
    offset = units(point(std::clamp(offset, 0, total)));
    if (type == QAccessible::NoBoundary) {
      *start = 0;
      *end = total;
      return text(0, total);
    }
    // The shown line with its break: a line and a paragraph are the same here.
    const int line = doc().lineOfPoint(point(offset));
    const int lineStart = units(doc().lineStartPoint(line));
    const bool last = line + 1 >= doc().shownLineCount();
    // A line ends where the next shown line starts, so the range includes the line's break; the
    // last line ends at the text's end.
    const int lineEnd = last ? total : units(doc().lineStartPoint(line + 1));
    if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
      *start = lineStart;
      *end = lineEnd;
      return text(lineStart, lineEnd);
    }
    const QString lineText = text(lineStart, lineEnd);
    const auto local = static_cast<qsizetype>(offset - lineStart);
    if (type == QAccessible::CharBoundary) {
      *start = offset;
      *end = std::min(
          total,
          offset + (local < lineText.size() && lineText.at(local).isHighSurrogate() ? 2 : 1));
      return text(*start, *end);
    }
    const QTextBoundaryFinder::BoundaryType kind = type == QAccessible::WordBoundary
                                                       ? QTextBoundaryFinder::Word
                                                       : QTextBoundaryFinder::Sentence;
    QTextBoundaryFinder finder(kind, lineText);
    finder.setPosition(local);
    // The segment starts at `local` when that is already a boundary, and otherwise at the boundary
    // before it. A failed search gives a negative value, which is taken as the line's start. For
    // "hello world" with local 7, from is 6 and to is 11, which gives "world".
    const qsizetype from = finder.isAtBoundary() ? local : finder.toPreviousBoundary();
    finder.setPosition(local);
    qsizetype to = finder.toNextBoundary();
    if (to < 0)
      to = lineText.size();
    *start = lineStart + static_cast<int>(std::max<qsizetype>(0, from));
    *end = lineStart + static_cast<int>(to);
    return lineText.mid(std::max<qsizetype>(0, from), to - std::max<qsizetype>(0, from));
  }
};

QAccessibleInterface* plainTextFactory(const QString& className, QObject* object) {
  // Only objects whose class is exactly PlainTextView get this interface, since the name is
  // compared with that class alone; a non-widget object of that name gets nothing.
  if (className == QLatin1String(PlainTextView::staticMetaObject.className()) &&
      object != nullptr && object->isWidgetType()) {
    return new PlainTextAccessible(static_cast<PlainTextView*>(object));
  }
  return nullptr;
}

}  // namespace

void installPlainTextAccessibility() {
  // The static's initializer runs once, so repeated calls from each view's constructor install the
  // factory only once.
  static const bool installed = [] {
    QAccessible::installFactory(plainTextFactory);
    return true;
  }();
  (void)installed;
}

void announceEdit(PlainTextView& view, const vcl::TextChange& change) {
  // A text replaced whole, or a change too long to send as one message
  // ("Tout effacer" of a large log and its undo), is read again by the
  // reader when it needs it.
  if (!QAccessible::isActive() || (change.removed > 0 && change.removedText.empty()) ||
      change.removed > vcl::kLongestToldChange || change.inserted > vcl::kLongestToldChange) {
    return;
  }
  const auto& doc = view.model().Document();
  // Offsets go out in UTF-16 units, as the text interface counts them.
  const int at = doc.utf16Offset(change.start);
  const int caret = doc.utf16Offset(view.caret());
  if (change.removed > 0) {
    // A removal is sent before the insertion at the same offset, so a replacement reads as the old
    // text going and the new text arriving.
    QAccessibleTextRemoveEvent removed(&view, at, q(change.removedText));
    removed.setCursorPosition(caret);
    QAccessible::updateAccessibility(&removed);
  }
  if (change.inserted > 0) {
    // The inserted text is sliced from the document as it now is, after the change.
    QAccessibleTextInsertEvent inserted(&view, at, q(doc.slice(change.start, change.inserted)));
    inserted.setCursorPosition(caret);
    QAccessible::updateAccessibility(&inserted);
  }
}

void announceCaret(PlainTextView& view, int caret, int anchor, bool selectionChanged) {
  if (!QAccessible::isActive())
    return;
  // The caret event is sent on every call; the selection event only when the caller says the
  // selection changed.
  QAccessibleTextCursorEvent moved(&view, caret);
  QAccessible::updateAccessibility(&moved);
  if (!selectionChanged)
    return;
  QAccessibleTextSelectionEvent selected(&view, std::min(caret, anchor), std::max(caret, anchor));
  selected.setCursorPosition(caret);
  QAccessible::updateAccessibility(&selected);
}

}  // namespace gui
