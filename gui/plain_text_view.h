// The editor of the viewer panel for unformatted text: reads the lines it
// paints from the model, so that showing a text costs what is on screen,
// whatever the length of the text or of a line, and holds no copy of it.
// A right-to-left line stands against the right edge.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>

#include <functional>

#include "components/rich_edit.h"
#include "gui/line_layouts.h"

namespace gui {

class PlainTextView : public QAbstractScrollArea, public vcl::ComponentObserver {
  Q_OBJECT

 public:
  // `dispatch` runs a user event through the application; `popupMenu` opens
  // the editor's menu at a screen position.
  PlainTextView(vcl::TRichEdit& model, std::function<void(const std::function<void()>&)> dispatch,
                std::function<void(const QPoint&)> popupMenu, QWidget* parent = nullptr);
  ~PlainTextView() override;

  void changed(vcl::TComponent& component, vcl::Property property) override;
  // Shows the model again after another view showed it.
  void showModel();

  // The caret and the selection's other end, in code points.
  int caret() const { return caret_; }
  int anchor() const { return anchor_; }
  QString selectedText() const;
  int firstShownLine() const;

  void copy();
  void cut();
  void paste();
  void selectAll();

  // Characters laid out and kept now (see LineLayouts::laidOutUnits).
  std::size_t laidOutUnits() const { return lines_.laidOutUnits(); }

  // What assistive technology reads and does (plain_text_accessible.*),
  // in code points of the model's text.
  const vcl::TRichEdit& model() const { return model_; }
  void select(int anchor, int caret);
  void replaceText(int from, int count, const QString& text);
  // A character's box in the view's coordinates; the character at a point.
  QRect characterRect(int point) const;
  int characterAt(const QPoint& pos) const;
  void showCharacter(int point);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;

 private:
  // A place on screen: a shown line and a UTF-16 offset in it.
  struct Place {
    int line = 0;
    int unit = 0;
  };

  // A one-line edit made here, on its way to the model (line -1: none).
  struct Edit {
    int line = -1;
    int unit = 0;
    int removed = 0;
    int inserted = 0;
  };

  Place placeOf(int point) const;
  int pointOf(Place place) const;
  int pointAt(const QPoint& viewportPos) const;
  int lineHeight() const;
  int shownLines() const;  // whole lines the viewport holds, at least 1
  int lineTop(int line) const;
  // Where text stands: the right edge of right-to-left lines (in the text's
  // own coordinates), a piece's left edge and a caret place on screen, and
  // the place under a screen x.
  qreal rightEdge() const;
  qreal pieceLeft(int line, int index) const;
  qreal caretX(Place place) const;
  int unitAtX(int line, qreal x) const;

  bool moveKey(QKeyEvent* event);
  bool editKey(QKeyEvent* event);
  int besideCaret(bool forward, bool word) const;
  int verticalMove(int lines);
  void moveCaret(int point, bool keepAnchor);
  void replace(int from, int count, const QString& text, vcl::EditKind kind = vcl::EditKind::Step);
  void replaceSelection(const QString& text, vcl::EditKind kind = vcl::EditKind::Step);
  void history(bool undo);
  // Where the platform keeps a primary selection, the selected text goes there.
  void offerSelection();
  void pasteSelectionAt(const QPoint& viewportPos);
  // Tells assistive technology where the caret and selection went.
  void announceCaret();
  void textChanged();
  void takeModelSelection();
  void measureWidest();
  void growWidest(qreal width);
  void updateScrollBars();
  void ensureCaretVisible();
  void restartBlink();
  void paintLine(QPainter& painter, int line, Place from, Place to, Place caret);
  void paintPiece(QPainter& painter, int line, int index, Place from, Place to, Place caret);

  vcl::TRichEdit& model_;
  std::function<void(const std::function<void()>&)> dispatch_;
  std::function<void(const QPoint&)> popupMenu_;
  bool applying_ = false;  // the model is being told of a change made here
  int caret_ = 0;
  int anchor_ = 0;
  qreal goalX_ = -1;  // where Up and Down aim (scrolled text's x), kept across short lines
  qreal widest_ = 0;  // the widest line seen, for the horizontal range
  bool dragging_ = false;
  bool caretShown_ = false;
  QBasicTimer blink_;
  QString preedit_;  // an input method's text being composed at the caret
  int preeditCursor_ = 0;
  int announcedCaret_ = -1;  // as assistive technology was last told
  int announcedAnchor_ = -1;
  // Laid out on demand, also while answering what is where: a cache.
  mutable LineLayouts lines_;
  Edit edit_;
};

}  // namespace gui
