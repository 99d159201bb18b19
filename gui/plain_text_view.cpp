/*
 * Edits and shows the text of a vcl::TRichEdit by painting its document itself, one shown line at
 * a time, through LineLayouts, which splits long lines into pieces and measures them lazily. The
 * view keeps its own caret_ and anchor_ in document points, mirrors them into the model's
 * selection with moveCaret, and reads them back in takeModelSelection. Text edits go to the model
 * through dispatch_, and the model's notifications come back through changed(), which refreshes
 * the layouts, the scroll bars and the repaint, and informs assistive technology. applying_ marks
 * a change made by this view, so that cached measurements are kept and the model's echo of the
 * selection is ignored. The vertical scroll bar counts lines and the horizontal one counts pixels.
 */
#include "gui/plain_text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

#include "gui/edit_keys.h"
#include "gui/plain_text_accessible.h"
#include "gui/shown_text.h"

namespace gui {

namespace {

// The look of Qt's plain-text editor, which this view replaces for plain text:
// its document margin and its default tab stops.
constexpr int kMargin = 4;
// Passed with the font to lines_.setLook whenever the font is set or changes.
constexpr qreal kTabStop = 80;
// Room for the caret after the widest line.
constexpr qreal kCursorRoom = 2;

// These are the keys moveKey handles, and the keys event() claims from the window's shortcuts.
bool isNavigation(int key) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

// Typed text that goes into the text: printable characters and the tab.
bool isTyped(const QString& text) {
  // Empty text, and text holding any control or null character other than a tab, is not typed, so
  // the text a key such as Backspace produces is left to editKey's own cases.
  return !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) {
    return c != '\t' && (c.category() == QChar::Other_Control || c == QChar::Null);
  });
}

}  // namespace

// Both scroll bars are always shown. The accessibility factory is installed before the first paint
// could be asked for, and the view subscribes to the model only after showModel has laid the text
// out; the destructor unsubscribes.
PlainTextView::PlainTextView(vcl::TRichEdit& model,
                             std::function<void(const std::function<void()>&)> dispatch,
                             std::function<void(const QPoint&)> popupMenu, QWidget* parent)
    : QAbstractScrollArea(parent),
      model_(model),
      dispatch_(std::move(dispatch)),
      popupMenu_(std::move(popupMenu)),
      lines_(model.Document(), this) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  installPlainTextAccessibility();
  showModel();
  model_.addObserver(this);
}

PlainTextView::~PlainTextView() {
  model_.removeObserver(this);
}

void PlainTextView::changed(vcl::TComponent&, vcl::Property property) {
  // For a text change the layouts and scroll bars are brought up to date first, then the edit and
  // the caret are announced from the new state.
  if (property == vcl::Property::Text) {
    textChanged();
    announceEdit(*this, model_.LastChange());
    announceCaret();
  } else if (property == vcl::Property::Selection && !applying_) {
    takeModelSelection();
    ensureCaretVisible();
    viewport()->update();
    announceCaret();
  }
}

void PlainTextView::announceCaret() {
  // Nothing is sent if neither end moved. The selection counts as changed when there is a
  // selection now or there was one before: with caret 3 and anchor 5 announced, a move to caret 5
  // and anchor 5 still reports the selection as gone.
  if (caret_ == announcedCaret_ && anchor_ == announcedAnchor_)
    return;
  const bool selectionChanged = caret_ != anchor_ || announcedCaret_ != announcedAnchor_;
  announcedCaret_ = caret_;
  announcedAnchor_ = anchor_;
  const auto& doc = model_.Document();
  gui::announceCaret(*this, doc.utf16Offset(caret_), doc.utf16Offset(anchor_), selectionChanged);
}

void PlainTextView::showModel() {
  // No selection start can be -1, so takeModelSelection is bound to take both ends from the model.
  caret_ = anchor_ = -1;  // whatever the model holds is taken
  lines_.setLook(font(), kTabStop);
  textChanged();
}

void PlainTextView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    lines_.setLook(font(), kTabStop);
    measureWidest();
    updateScrollBars();
    viewport()->update();
  }
}

void PlainTextView::textChanged() {
  // An edit made here in one line keeps what the rest of the text measured.
  if (applying_ && edit_.line >= 0)
    lines_.edited(edit_.line, edit_.unit, edit_.removed, edit_.inserted);
  else
    lines_.forget();
  // Resetting edit_ keeps a later outside change from being taken for this view's edit; the column
  // kept for Up and Down is dropped as well.
  edit_ = Edit{};
  goalX_ = -1;
  takeModelSelection();
  // An edit made here can only have widened the caret's line, so only that line is measured; any
  // other change remeasures the longest line.
  if (applying_)
    growWidest(lines_.width(placeOf(caret_).line));
  else
    measureWidest();
  updateScrollBars();
  ensureCaretVisible();
  viewport()->update();
}

void PlainTextView::takeModelSelection() {
  // Keeps which end the caret is at while the model's selection is the same.
  const int start = model_.SelStart();
  const int length = model_.SelLength();
  // The ends are only replaced when the model's range differs. With anchor 8 and caret 3, and the
  // model holding start 3 and length 5, the caret stays at 3 instead of jumping to 8.
  if (std::min(anchor_, caret_) != start || std::abs(caret_ - anchor_) != length) {
    anchor_ = start;
    caret_ = start + length;
  }
}

// The longest line's width: measured when it is laid out whole, estimated
// from its pieces when long.
void PlainTextView::measureWidest() {
  const int longest = model_.Document().longestLine();
  // widest_ is reset to 0 so that growWidest can set a smaller width when the text has shrunk.
  widest_ = 0;
  if (lines_.pieceCount(longest) == 1)
    lines_.layout(longest, 0);
  growWidest(lines_.width(longest));
}

void PlainTextView::growWidest(qreal width) {
  // The width only grows here, and the scroll bars are updated only when it does.
  if (width <= widest_)
    return;
  widest_ = width;
  updateScrollBars();
}

int PlainTextView::lineHeight() const {
  // At least one pixel, so the divisions by line height below never divide by zero.
  return std::max(1, fontMetrics().lineSpacing());
}

int PlainTextView::shownLines() const {
  // Whole lines below the top margin, at least one: a 204-pixel viewport with 20-pixel lines shows
  // 10.
  return std::max(1, (viewport()->height() - kMargin) / lineHeight());
}

int PlainTextView::firstShownLine() const {
  // The vertical scroll bar's value is the index of the top shown line.
  return verticalScrollBar()->value();
}

int PlainTextView::lineTop(int line) const {
  return kMargin + (line - firstShownLine()) * lineHeight();
}

qreal PlainTextView::rightEdge() const {
  // Right-to-left lines are aligned to this edge: the left margin plus the widest line, or plus
  // the viewport's text width when that is greater.
  return kMargin + std::max(widest_, viewport()->width() - 2 * kMargin - kCursorRoom);
}

qreal PlainTextView::pieceLeft(int line, int index) const {
  const qreal h = horizontalScrollBar()->value();
  // A right-to-left line runs from rightEdge leftwards, so a piece's left side lies at the
  // distance to that piece's far end, distanceOf(index + 1), back from the edge.
  if (lines_.rightToLeft(line))
    return rightEdge() - h - lines_.distanceOf(line, index + 1);
  return kMargin - h + lines_.distanceOf(line, index);
}

qreal PlainTextView::caretX(Place place) const {
  // The caret's x is found in the layout of the piece holding its unit, then placed at that
  // piece's position on screen.
  const int index = lines_.pieceAt(place.line, place.unit);
  const int unit = place.unit - lines_.piece(place.line, index).unit;
  const qreal x = lines_.layout(place.line, index).lineAt(0).cursorToX(unit);
  return pieceLeft(place.line, index) + x;
}

int PlainTextView::unitAtX(int line, qreal x) const {
  const qreal h = horizontalScrollBar()->value();
  const bool rtl = lines_.rightToLeft(line);
  // The viewport x becomes a distance from the line's start edge, mirrored for a right-to-left
  // line.
  const qreal distance = rtl ? rightEdge() - h - x : x - (kMargin - h);
  int index = lines_.pieceAtDistance(line, distance);
  // Measuring the piece may move the pieces after it: look again.
  for (int tries = 0; tries < 3; ++tries) {
    lines_.layout(line, index);
    const int again = lines_.pieceAtDistance(line, distance);
    if (again == index)
      break;
    index = again;
  }
  const int start = lines_.piece(line, index).unit;
  // xToCursor is given the x relative to the piece's left side, and the unit it returns is offset
  // by the piece's start.
  const int at = lines_.layout(line, index).lineAt(0).xToCursor(x - pieceLeft(line, index));
  return start + at;
}

void PlainTextView::updateScrollBars() {
  QScrollBar* v = verticalScrollBar();
  const int page = shownLines();
  // The vertical range stops where the last line sits at the bottom: 100 lines with a 10-line page
  // give 0..90.
  v->setRange(0, std::max(0, model_.Document().shownLineCount() - page));
  v->setPageStep(page);
  v->setSingleStep(1);
  QScrollBar* h = horizontalScrollBar();
  const int width = viewport()->width();
  // The horizontal range is the widest line plus room for the caret and both margins, rounded up,
  // minus the viewport's width, and never below 0.
  h->setRange(
      0, std::max(0, static_cast<int>(std::ceil(widest_ + kCursorRoom)) + 2 * kMargin - width));
  h->setPageStep(width);
  h->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
}

PlainTextView::Place PlainTextView::placeOf(int point) const {
  const auto& doc = model_.Document();
  const int line = doc.lineOfPoint(point);
  // A place is a shown line and a UTF-16 offset from that line's start.
  return {line, doc.utf16Offset(point) - doc.utf16Offset(doc.lineStartPoint(line))};
}

int PlainTextView::pointOf(Place place) const {
  const auto& doc = model_.Document();
  // Both the line and the unit are clamped. The end of any line but the last is one point before
  // the next line's start, so a unit of INT_MAX lands at the end of the line's text, before its
  // break.
  place.line = std::clamp(place.line, 0, doc.shownLineCount() - 1);
  const int start = doc.lineStartPoint(place.line);
  const int end =
      place.line + 1 < doc.shownLineCount() ? doc.lineStartPoint(place.line + 1) - 1 : doc.length();
  const int first = doc.utf16Offset(start);
  return doc.pointAtUtf16(first + std::clamp(place.unit, 0, doc.utf16Offset(end) - first));
}

int PlainTextView::pointAt(const QPoint& pos) const {
  const int lines = model_.Document().shownLineCount();
  // The row comes from y with floor, and a point above or below the text is clamped to the first
  // or last line.
  const int line = std::clamp(
      firstShownLine() + static_cast<int>(std::floor(double(pos.y() - kMargin) / lineHeight())), 0,
      lines - 1);
  return pointOf({line, unitAtX(line, pos.x())});
}

void PlainTextView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int lines = model_.Document().shownLineCount();
  const int first = firstShownLine();
  // One line more than shownLines() is painted, to cover a partly shown line at the bottom.
  const int last = std::min(lines - 1, first + shownLines());
  const bool selected = caret_ != anchor_;
  const Place from = selected ? placeOf(std::min(caret_, anchor_)) : Place{-1, 0};
  const Place to = selected ? placeOf(std::max(caret_, anchor_)) : Place{-1, 0};
  const Place caret = placeOf(caret_);
  qreal widest = widest_;
  // Painting measures pieces as they come into view, so the widths of the painted lines are
  // checked afterwards.
  for (int line = first; line <= last; ++line) {
    paintLine(painter, line, from, to, caret);
    widest = std::max(widest, lines_.width(line));
  }
  if (widest > widest_) {
    // A line wider than any measured came into view: the range grows after
    // this painting.
    QTimer::singleShot(0, this, [this, widest] { growWidest(widest); });
  }
}

// The pieces of a line that are on screen, and the selected line break.
void PlainTextView::paintLine(QPainter& painter, int line, Place from, Place to, Place caret) {
  const qreal h = horizontalScrollBar()->value();
  const bool rtl = lines_.rightToLeft(line);
  const qreal width = viewport()->width();
  // The distances from the line's start edge that the viewport shows.
  const qreal near = rtl ? rightEdge() - h - width : h - kMargin;
  const int count = lines_.pieceCount(line);
  // Painting starts at the piece that holds the nearest shown distance and stops at the first
  // piece that starts past the far side of the viewport.
  for (int index = lines_.pieceAtDistance(line, std::max<qreal>(near, 0));
       index < count && lines_.distanceOf(line, index) <= near + width; ++index)
    paintPiece(painter, line, index, from, to, caret);
  // Each selected line's break is highlighted except the last selected line's, since the selection
  // ends inside that line.
  if (from.line >= 0 && line >= from.line && line < to.line) {
    // The selected line break: a space's width after the line.
    const qreal space = fontMetrics().horizontalAdvance(QLatin1Char(' '));
    const qreal end =
        rtl ? rightEdge() - h - lines_.width(line) - space : kMargin - h + lines_.width(line);
    painter.fillRect(QRectF(end, lineTop(line), space, lineHeight()),
                     palette().brush(QPalette::Highlight));
  }
}

void PlainTextView::paintPiece(QPainter& painter, int line, int index, Place from, Place to,
                               Place caret) {
  const LineLayouts::Piece piece = lines_.piece(line, index);
  const QTextLayout& layout = lines_.layout(line, index);
  const QPointF origin(pieceLeft(line, index), lineTop(line));
  QList<QTextLayout::FormatRange> selections;
  if (from.line >= 0 && line >= from.line && line <= to.line) {
    // The selection is cut down to the piece's own units. For a piece of 50 units starting at unit
    // 100, a selection from unit 120 into the next line gives the range 20..50.
    const int start = line == from.line ? from.unit - piece.unit : 0;
    const int end = line == to.line ? to.unit - piece.unit : piece.units;
    if (end > 0 && start < piece.units) {
      QTextLayout::FormatRange range;
      range.start = std::max(start, 0);
      range.length = std::min(end, piece.units) - range.start;
      range.format.setBackground(palette().brush(QPalette::Highlight));
      range.format.setForeground(palette().brush(QPalette::HighlightedText));
      selections.append(range);
    }
  }
  painter.setPen(palette().color(QPalette::Text));
  layout.draw(&painter, origin, selections);
  // The caret is drawn only in the piece that holds its unit. While composing, it moves by the
  // preedit's cursor, since the preedit text stands in the layout at the caret.
  if (line == caret.line && caretShown_ && lines_.pieceAt(line, caret.unit) == index) {
    const int at = caret.unit - piece.unit + (preedit_.isEmpty() ? 0 : preeditCursor_);
    layout.drawCursor(&painter, origin, at, 1);
  }
}

void PlainTextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
}

void PlainTextView::scrollContentsBy(int, int) {
  // Everything is painted from the scroll bars' values, so a scroll repaints the viewport instead
  // of shifting its pixels.
  viewport()->update();
}

void PlainTextView::ensureCaretVisible() {
  const Place caret = placeOf(caret_);
  QScrollBar* v = verticalScrollBar();
  const int page = shownLines();
  // The vertical bar moves just far enough to bring the caret's line to the top or bottom of the
  // page.
  if (caret.line < v->value())
    v->setValue(caret.line);
  else if (caret.line >= v->value() + page)
    v->setValue(caret.line - page + 1);
  // The caret's piece is laid out before its line's width is read, so that the width, and the
  // horizontal range, reflect the caret's piece before x is worked out.
  lines_.layout(caret.line, lines_.pieceAt(caret.line, caret.unit));  // measured first
  growWidest(lines_.width(caret.line));
  QScrollBar* h = horizontalScrollBar();
  // x is the caret's position in content pixels. The visible width leaves out the margins and two
  // pixels, so the caret is not drawn against the edge.
  const auto x = static_cast<int>(caretX(caret) + h->value() - kMargin);
  const int width = viewport()->width() - 2 * kMargin - 2;
  if (x < h->value())
    h->setValue(x);
  else if (x > h->value() + width)
    h->setValue(x - width);
}

void PlainTextView::restartBlink() {
  // While focused the caret starts shown and toggles every half flash time. A flash time of 0
  // means no blinking, and without focus the caret is hidden.
  caretShown_ = hasFocus();
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0)
    blink_.start(flash / 2, this);
  else
    blink_.stop();
}

void PlainTextView::timerEvent(QTimerEvent* event) {
  if (event->timerId() != blink_.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  caretShown_ = !caretShown_;
  const int line = placeOf(caret_).line;
  // Only the caret's line is repainted on each toggle.
  viewport()->update(QRect(0, lineTop(line), viewport()->width(), lineHeight()));
}

void PlainTextView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  restartBlink();
  viewport()->update();
}

void PlainTextView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  caretShown_ = false;
  viewport()->update();
}

void PlainTextView::moveCaret(int point, bool keepAnchor) {
  // The caret is clamped to the text. The model is given the anchor and a signed length, which is
  // negative when the caret is before the anchor, while applying_ keeps changed() from reading
  // that selection back.
  caret_ = std::clamp(point, 0, model_.TextLength());
  if (!keepAnchor)
    anchor_ = caret_;
  applying_ = true;
  model_.SetSelection(anchor_, caret_ - anchor_);
  applying_ = false;
  ensureCaretVisible();
  restartBlink();
  viewport()->update();
  announceCaret();
}

void PlainTextView::replace(int from, int count, const QString& text, vcl::EditKind kind) {
  const std::string utf8 = text.toStdString();
  const auto& doc = model_.Document();
  // A single-line edit is recorded so that textChanged can adjust that one line's layouts. Its
  // removed and inserted lengths are in UTF-16 units: replacing 3 points that span 4 units with
  // "ab" records removed 4 and inserted 2.
  if (doc.lineOfPoint(from) == doc.lineOfPoint(from + count) &&
      utf8.find_first_of("\r\n") == std::string::npos) {
    const Place at = placeOf(from);
    edit_ = Edit{at.line, at.unit, doc.utf16Offset(from + count) - doc.utf16Offset(from),
                 static_cast<int>(text.size())};
  }
  applying_ = true;
  // The UTF-8 text is captured by value, so the lambda does not depend on `text` living on. A
  // change the model reports while dispatch_ runs the lambda is seen by changed() with applying_
  // set.
  dispatch_([this, from, count, utf8, kind] { model_.userReplace(from, count, utf8, kind); });
  applying_ = false;
  restartBlink();
}

void PlainTextView::replaceSelection(const QString& text, vcl::EditKind kind) {
  replace(std::min(caret_, anchor_), std::abs(caret_ - anchor_), text, kind);
}

void PlainTextView::history(bool undo) {
  // Undo and Redo run without applying_, so textChanged treats their change as an outside one and
  // drops every layout.
  dispatch_([this, undo] {
    if (undo)
      model_.Undo();
    else
      model_.Redo();
  });
  restartBlink();
}

void PlainTextView::offerSelection() {
  QClipboard* clipboard = QApplication::clipboard();
  // The selection is offered only where the platform has a separate selection clipboard.
  if (caret_ != anchor_ && clipboard->supportsSelection())
    clipboard->setText(selectedText(), QClipboard::Selection);
}

void PlainTextView::pasteSelectionAt(const QPoint& viewportPos) {
  QClipboard* clipboard = QApplication::clipboard();
  if (!clipboard->supportsSelection())
    return;
  const QString text = clipboard->text(QClipboard::Selection);
  goalX_ = -1;
  const int at = pointAt(viewportPos);
  // An empty selection clipboard just moves the caret to the clicked point; otherwise its text is
  // inserted there, leaving the current selection as it is.
  if (text.isEmpty()) {
    moveCaret(at, false);
    return;
  }
  replace(at, 0, text);
}

void PlainTextView::select(int anchor, int caret) {
  const int length = model_.TextLength();
  // The anchor is clamped here; moveCaret clamps the caret.
  anchor_ = std::clamp(anchor, 0, length);
  goalX_ = -1;
  moveCaret(caret, true);
}

void PlainTextView::replaceText(int from, int count, const QString& text) {
  replace(from, count, text);
}

QRect PlainTextView::characterRect(int point) const {
  const Place at = placeOf(point);
  const Place next = placeOf(point + 1);
  const qreal x = caretX(at);
  // A line's break, or the text's end, is as wide as a space.
  const qreal width = next.line == at.line && point < model_.TextLength()
                          ? std::abs(caretX(next) - x)
                          : fontMetrics().horizontalAdvance(QLatin1Char(' '));
  // The rectangle is at least 1 pixel wide and is given in the view's coordinates, not the
  // viewport's.
  return QRectF(x, lineTop(at.line), std::max<qreal>(1, width), lineHeight())
      .toRect()
      .translated(viewport()->pos());
}

int PlainTextView::characterAt(const QPoint& pos) const {
  // The position is given in the view's coordinates and is moved into the viewport's before it is
  // resolved.
  return pointAt(pos - viewport()->pos());
}

void PlainTextView::showCharacter(int point) {
  const int caret = caret_;
  // The caret is moved only for as long as ensureCaretVisible scrolls to it; the selection and the
  // model are left as they were.
  caret_ = std::clamp(point, 0, model_.TextLength());
  ensureCaretVisible();
  caret_ = caret;
  viewport()->update();
}

QString PlainTextView::selectedText() const {
  // The selected points are sliced from the document and passed through shownText before they go
  // to the clipboard or to an input method.
  return shownText(model_.Document().slice(std::min(caret_, anchor_), std::abs(caret_ - anchor_)));
}

void PlainTextView::copy() {
  if (caret_ != anchor_)
    QApplication::clipboard()->setText(selectedText());
}

void PlainTextView::cut() {
  if (caret_ == anchor_)
    return;
  // The text is copied before the selection is removed, while it is still there.
  copy();
  replaceSelection({});
}

void PlainTextView::paste() {
  const QString text = QApplication::clipboard()->text();
  if (!text.isEmpty())
    replaceSelection(text);
}

void PlainTextView::selectAll() {
  // The anchor is set before moveCaret, which keeps it and puts the caret at the text's end.
  anchor_ = 0;
  moveCaret(model_.TextLength(), true);
  offerSelection();
}

// The point next to the caret: a character (a cluster forward, as Qt's
// editor moves) or a word away, across line breaks and pieces of a line.
int PlainTextView::besideCaret(bool forward, bool word) const {
  const Place caret = placeOf(caret_);
  const QTextLayout::CursorMode mode = word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
  int index = lines_.pieceAt(caret.line, caret.unit);
  LineLayouts::Piece piece = lines_.piece(caret.line, index);
  if (forward) {
    // At the end of its piece, the caret steps one point, over the line's break, to the start of
    // the next line.
    if (caret.unit >= piece.unit + piece.units)
      return caret_ + 1;  // over the break
    const int next =
        lines_.layout(caret.line, index).nextCursorPosition(caret.unit - piece.unit, mode);
    return pointOf({caret.line, piece.unit + next});
  }
  // At the line's start, the step back goes over the break before it.
  if (caret.unit == 0)
    return caret_ - 1;
  // At a piece's first unit, the step back is made within the piece before it, from that piece's
  // end.
  if (caret.unit == piece.unit)  // from the end of the piece before
    piece = lines_.piece(caret.line, --index);
  const int previous =
      lines_.layout(caret.line, index).previousCursorPosition(caret.unit - piece.unit, mode);
  return pointOf({caret.line, piece.unit + previous});
}

// The point `lines` lines above (negative) or below the caret, aiming at the
// column Up and Down keep.
int PlainTextView::verticalMove(int lines) {
  const Place caret = placeOf(caret_);
  const qreal h = horizontalScrollBar()->value();
  // The goal column is kept in content pixels, with the scroll offset added, so it survives the
  // page scroll that PageUp and PageDown make.
  if (goalX_ < 0)
    goalX_ = caretX(caret) + h;
  const int line = std::clamp(caret.line + lines, 0, model_.Document().shownLineCount() - 1);
  // When the move is clamped to the caret's own line, the caret goes to that line's start when
  // moving up and to its end when moving down.
  if (line == caret.line)
    return lines < 0 ? pointOf({line, 0}) : pointOf({line, INT_MAX});
  return pointOf({line, unitAtX(line, goalX_ - h)});
}

bool PlainTextView::moveKey(QKeyEvent* event) {
  if (!isNavigation(event->key()))
    return false;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool selected = caret_ != anchor_;
  // The goal column is saved before the move, so that Up, Down and the page keys can keep it.
  const qreal goal = goalX_;
  int to = caret_;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const bool forward = event->key() == Qt::Key_Right;
      if (selected && !shift)  // a selection collapses to its end
        to = forward ? std::max(caret_, anchor_) : std::min(caret_, anchor_);
      else
        to = besideCaret(forward, ctrl);
      goalX_ = -1;
      break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
      to = verticalMove(event->key() == Qt::Key_Up ? -1 : 1);
      break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      const int page = event->key() == Qt::Key_PageUp ? -shownLines() : shownLines();
      // A page key scrolls by a page first, then moves the caret a page with the same goal column.
      verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
      to = verticalMove(page);
      break;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
      const bool end = event->key() == Qt::Key_End;
      // Ctrl goes to the text's start or end; otherwise to the caret's line's start or end, with
      // INT_MAX clamped by pointOf.
      to = ctrl ? (end ? model_.TextLength() : 0)
                : pointOf({placeOf(caret_).line, end ? INT_MAX : 0});
      goalX_ = -1;
      break;
    }
    default:
      break;
  }
  // Shift keeps the anchor, extending the selection, and the extended selection is offered to the
  // selection clipboard.
  moveCaret(to, shift);
  if (shift)
    offerSelection();
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
      event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
    // If the column was cleared during the move, the one held before the key is kept for the next
    // vertical move.
    goalX_ = goalX_ < 0 ? goal : goalX_;
  }
  return true;
}

bool PlainTextView::editKey(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool selected = caret_ != anchor_;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Return and Enter both insert a single line feed in place of any selection.
      replaceSelection(QStringLiteral("\n"));
      return true;
    case Qt::Key_Backspace:
      if (selected) {
        replaceSelection({});
      } else if (caret_ > 0) {
        // A word with Ctrl; otherwise one code point, as Qt's editor does.
        const int from = ctrl ? besideCaret(false, true) : caret_ - 1;
        replace(from, caret_ - from, {}, vcl::EditKind::Deleting);
      }
      return true;
    case Qt::Key_Delete:
      if (selected) {
        replaceSelection({});
      } else if (caret_ < model_.TextLength()) {
        // Delete removes forward to the next cursor position, a cluster or with Ctrl a word,
        // through besideCaret.
        replace(caret_, besideCaret(true, ctrl) - caret_, {}, vcl::EditKind::Deleting);
      }
      return true;
    case Qt::Key_Tab:
      // Tab moves the focus; Ctrl+Tab types a tab, as in the platform's edit
      // control.
      if (ctrl) {
        replaceSelection(QStringLiteral("\t"), vcl::EditKind::Typing);
        return true;
      }
      return false;
    default:
      break;
  }
  // Text typed with Ctrl or Alt is left to the base class, so key combinations never type
  // characters.
  if (isTyped(event->text()) && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    replaceSelection(event->text(), vcl::EditKind::Typing);
    return true;
  }
  return false;
}

void PlainTextView::keyPressEvent(QKeyEvent* event) {
  // Standard sequences are tried first, then undo and redo, then movement, then editing; any other
  // key goes to the base class, which is how a plain Tab moves the focus.
  if (event == QKeySequence::Copy) {
    copy();
  } else if (event == QKeySequence::Cut) {
    cut();
  } else if (event == QKeySequence::Paste) {
    paste();
  } else if (event == QKeySequence::SelectAll) {
    selectAll();
  } else if (const HistoryKey h = historyKey(*event); h != HistoryKey::None) {
    history(h == HistoryKey::Undo);
  } else if (!moveKey(event) && !editKey(event)) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
}

bool PlainTextView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Keys the editor takes are not the window's shortcuts while it has focus.
    auto* key = static_cast<QKeyEvent*>(event);
    // Plain typed keys are claimed too, except Tab, which the window keeps for moving the focus.
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (key == QKeySequence::Copy || key == QKeySequence::Cut || key == QKeySequence::Paste ||
        key == QKeySequence::SelectAll || historyKey(*key) != HistoryKey::None ||
        isNavigation(key->key()) || (plain && key->key() != Qt::Key_Tab && isTyped(key->text()))) {
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void PlainTextView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    // The middle button pastes the selection clipboard at the clicked point; buttons other than
    // left and middle are ignored.
    pasteSelectionAt(event->position().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton)
    return;
  goalX_ = -1;
  // Shift+click extends the selection from the current anchor, and the press starts a drag that
  // mouseMoveEvent follows.
  moveCaret(pointAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
  dragging_ = true;
}

void PlainTextView::mouseMoveEvent(QMouseEvent* event) {
  // The drag keeps the anchor and moves only the caret, and only while the left button is held.
  if (dragging_ && (event->buttons() & Qt::LeftButton))
    moveCaret(pointAt(event->position().toPoint()), true);
}

void PlainTextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragging_) {
    dragging_ = false;
    // The dragged selection is offered to the selection clipboard once the button is released.
    offerSelection();
  }
}

void PlainTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  // Selects the word under the pointer (in its piece of a long line).
  const Place at = placeOf(pointAt(event->position().toPoint()));
  const int index = lines_.pieceAt(at.line, at.unit);
  const LineLayouts::Piece piece = lines_.piece(at.line, index);
  const int unit = at.unit - piece.unit;
  const QString text = lines_.layout(at.line, index).text();
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
  words.setPosition(unit);
  // The word starts at the clicked unit if a word starts there, and otherwise at the boundary
  // before it. For "foo bar" clicked at unit 5, the selection is units 4..7.
  const auto start =
      words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
          ? unit
          : static_cast<int>(words.toPreviousBoundary());
  words.setPosition(unit);
  const auto end = static_cast<int>(words.toNextBoundary());
  anchor_ = pointOf({at.line, piece.unit + std::max(0, start)});
  // A failed search for the next boundary ends the selection at the piece's end.
  moveCaret(pointOf({at.line, end < 0 ? piece.unit + piece.units : piece.unit + end}), true);
  offerSelection();
}

void PlainTextView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  // The event is accepted even when no menu callback was given, so it does not reach the parent.
  if (popupMenu_)
    popupMenu_(event->globalPos());
}

void PlainTextView::inputMethodEvent(QInputMethodEvent* event) {
  // Committed text replaces the selection. When the input method gives a replacement range
  // instead, that range is counted in UTF-16 units from the caret within the caret's line.
  if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
    int from = std::min(caret_, anchor_);
    int count = std::abs(caret_ - anchor_);
    if (event->replacementLength() > 0) {
      // Relative to the caret, in UTF-16 units of the caret's line.
      const Place caret = placeOf(caret_);
      from = pointOf({caret.line, caret.unit + event->replacementStart()});
      count = pointOf({caret.line,
                       caret.unit + event->replacementStart() + event->replacementLength()}) -
              from;
    }
    // The preedit is cleared before the commit, so the text is laid out without it.
    preedit_.clear();
    replace(from, count, event->commitString(), vcl::EditKind::Typing);
  }
  preedit_ = event->preeditString();
  // The preedit's cursor defaults to the preedit's end, unless a Cursor attribute sets it.
  preeditCursor_ = static_cast<int>(preedit_.size());
  for (const QInputMethodEvent::Attribute& a : event->attributes()) {
    if (a.type == QInputMethodEvent::Cursor)
      preeditCursor_ = a.start;
  }
  // The composed text shows in the caret's line.
  const Place caret = placeOf(caret_);
  // The preedit is placed at the caret as it stands after any commit.
  lines_.setPreedit(caret.line, caret.unit, preedit_);
  event->accept();
  viewport()->update();
}

QVariant PlainTextView::inputMethodQuery(Qt::InputMethodQuery query) const {
  // Input methods see the caret's piece of a long line.
  const Place caret = placeOf(caret_);
  // Positions are given relative to the start of the caret's piece, and the surrounding text is
  // that piece's text.
  const int index = lines_.pieceAt(caret.line, caret.unit);
  const int start = lines_.piece(caret.line, index).unit;
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      return QRectF(caretX(caret), lineTop(caret.line), 1, lineHeight())
          .translated(viewport()->pos());
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      return caret.unit - start;
    case Qt::ImAnchorPosition: {
      const Place anchor = placeOf(anchor_);
      // An anchor on another line, or in another piece, is reported at the caret, as if nothing
      // were selected.
      return anchor.line == caret.line && lines_.pieceAt(anchor.line, anchor.unit) == index
                 ? anchor.unit - start
                 : caret.unit - start;
    }
    case Qt::ImSurroundingText:
      return lines_.layout(caret.line, index).text();
    case Qt::ImCurrentSelection:
      return selectedText();
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

}  // namespace gui
