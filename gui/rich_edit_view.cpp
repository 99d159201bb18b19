#include "gui/rich_edit_view.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QImageReader>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <climits>

#include "gui/edit_keys.h"
#include "gui/shown_text.h"

namespace gui {

namespace {

// Only what differs from the editor's own look, so that the default format is
// the one plain text has and formats compare equal when they look the same.
QTextCharFormat toQt(const vcl::richtext::CharFormat& f, PictureObjects& pictures) {
  if (f.picture)
    return pictures.formatOf(f.picture);
  QTextCharFormat out;
  if (f.bold)
    out.setFontWeight(QFont::Bold);
  if (f.italic)
    out.setFontItalic(true);
  if (f.underline)
    out.setFontUnderline(true);
  if (!f.fontName.empty())
    out.setFontFamilies({QString::fromStdString(f.fontName)});
  if (f.size > 0)
    out.setFontPointSize(f.size);
  if (f.color != 0)
    out.setForeground(QColor::fromRgb(f.color));
  return out;
}

// The UTF-16 units of the next `points` code points of `text` from `from`.
qsizetype unitsOfPoints(const QString& text, qsizetype from, int points) {
  qsizetype at = from;
  for (int i = 0; i < points && at < text.size(); ++i)
    at += text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
  return at - from;
}

// The text between two positions of a document, its breaks as '\n'.
QString textBetween(QTextDocument* document, int from, int to) {
  QTextCursor cursor(document);
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  QString text = cursor.selectedText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

// Qt's plain-text layout looks through every line for the widest one when the
// widest line gets narrower, giving each line a layout object on the way: one
// deleted character then costs a pass over the whole text. An edit inside one
// line already laid out, that keeps its height and does not make it the widest,
// is laid out here instead; the text keeps its width until the next full
// layout, as the scroll range may stay a little wider than the text.
class EditorLayout : public QPlainTextDocumentLayout {
 public:
  using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

 protected:
  void documentChanged(int from, int removed, int added) override {
    QTextDocument* doc = document();
    const QTextBlock block = doc->findBlock(from);
    const bool oneLine = doc->blockCount() == blockCount_ && block.isValid() &&
                         block == doc->findBlock(std::max(0, from + removed + added - 1)) &&
                         block.layout()->lineCount() == 1;
    if (!oneLine || !layOutAlone(block)) {
      QPlainTextDocumentLayout::documentChanged(from, removed, added);
      blockCount_ = doc->blockCount();
    }
  }

 private:
  // The block laid out on one line as the base layout does; false when it no
  // longer fits the base layout's figures (taller, or wider than the text).
  bool layOutAlone(const QTextBlock& block) {
    const qreal oldHeight = blockBoundingRect(block).height();
    const qreal margin = document()->documentMargin();
    QTextLayout* layout = block.layout();
    layout->setTextOption(document()->defaultTextOption());
    layout->beginLayout();
    QTextLine line = layout->createLine();
    const bool one = line.isValid();
    if (one) {
      line.setLeadingIncluded(true);
      line.setLineWidth(qreal(INT_MAX) - 2 * margin);  // no wrapping
      line.setPosition(QPointF(margin, 0));
    }
    const bool single = one && !layout->createLine().isValid();
    layout->endLayout();
    if (!single || line.naturalTextWidth() + 2 * margin > documentSize().width() ||
        blockBoundingRect(block).height() != oldHeight) {
      return false;
    }
    emit updateBlock(block);
    return true;
  }

  int blockCount_ = 0;
};

}  // namespace

int PictureObjects::idOf(const QTextFormat& format) {
  return format.property(kPictureId).toInt();
}

QTextImageFormat PictureObjects::formatOf(const std::shared_ptr<const Picture>& picture) {
  const int id = nextId_++;
  shown_[id] = Shown{picture, {}, false};
  QTextImageFormat format;
  format.setProperty(kPictureId, id);
  return format;
}

void PictureObjects::clear() {
  shown_.clear();
}

// PNG and JPEG pictures decoded once, at the size they are shown; a picture
// that would take more than a few screens' pixels is shown as a box.
const QImage& PictureObjects::imageOf(Shown& shown) {
  if (shown.decoded)
    return shown.image;
  shown.decoded = true;
  using Kind = vcl::richtext::EmbeddedPicture::Kind;
  const Picture& p = *shown.picture;
  if (p.kind == Kind::Other)
    return shown.image;
  QBuffer buffer;
  buffer.setData(QByteArray::fromRawData(p.data.data(), static_cast<qsizetype>(p.data.size())));
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, p.kind == Kind::Png ? "png" : "jpeg");
  const QSize own = reader.size();
  constexpr qint64 kMaxPixels = qint64{16} << 20;
  if (!own.isValid() || qint64{own.width()} * own.height() > kMaxPixels)
    return shown.image;
  reader.read(&shown.image);
  return shown.image;
}

QSizeF PictureObjects::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
  const auto found = shown_.find(idOf(format));
  if (found == shown_.end())
    return {kBoxSide, kBoxSide};
  const Picture& p = *found->second.picture;
  if (p.width > 0 && p.height > 0)
    return QSizeF(p.width, p.height);
  const QImage& image = imageOf(found->second);
  return image.isNull() ? QSizeF(kBoxSide, kBoxSide) : QSizeF(image.size());
}

void PictureObjects::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                const QTextFormat& format) {
  const auto found = shown_.find(idOf(format));
  const QImage* image = found == shown_.end() ? nullptr : &imageOf(found->second);
  if (image != nullptr && !image->isNull()) {
    painter->drawImage(rect, *image);
    return;
  }
  // A picture this view does not draw (a metafile, a bitmap of the old kind)
  // keeps its place as a box.
  painter->save();
  painter->setPen(QPen(Qt::gray, 1, Qt::DashLine));
  painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
  painter->restore();
}

RichEditView::RichEditView(vcl::TRichEdit& model,
                           std::function<void(const std::function<void()>&)> dispatch,
                           std::function<void(const QPoint&)> popupMenu, QWidget* parent)
    : QPlainTextEdit(parent),
      model_(model),
      dispatch_(std::move(dispatch)),
      popupMenu_(std::move(popupMenu)) {
  auto* text = new QTextDocument(this);
  text->setDocumentLayout(new EditorLayout(text));
  text->documentLayout()->registerHandler(QTextFormat::ImageObject, &pictures_);
  setDocument(text);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The model keeps the history; Tab moves the focus, Ctrl+Tab types a tab.
  setUndoRedoEnabled(false);
  setTabChangesFocus(true);
  showModelText();
  model_.addObserver(this);
  // The editor's own menu never shows: a right click opens the window's.
  viewport()->installEventFilter(this);
  connect(document(), &QTextDocument::contentsChange, this, &RichEditView::editedByUser);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &RichEditView::selectionMovedByUser);
  connect(this, &QPlainTextEdit::selectionChanged, this, &RichEditView::selectionMovedByUser);
}

RichEditView::~RichEditView() {
  model_.removeObserver(this);
}

void RichEditView::changed(vcl::TComponent&, vcl::Property property) {
  if (applying_)
    return;
  if (property == vcl::Property::Text) {
    showModelText();
  } else if (property == vcl::Property::Selection) {
    showModelSelection();
  }
}

void RichEditView::showModelText() {
  applying_ = true;
  {
    const QSignalBlocker blocker(this);
    const QString all = shownText(model_.Text());
    const auto& runs = model_.Runs();
    if (runs.size() <= 1 && (runs.empty() || runs.front().format == vcl::richtext::CharFormat{})) {
      setPlainText(all);
    } else {
      // One edit block: the document is laid out once, at its end, and not
      // after each run.
      QTextDocument* doc = document();
      doc->clear();
      pictures_.clear();
      QTextCursor cursor(doc);
      cursor.beginEditBlock();
      qsizetype at = 0;
      for (const auto& run : runs) {
        const qsizetype units = unitsOfPoints(all, at, run.length);
        cursor.insertText(all.mid(at, units), toQt(run.format, pictures_));
        at += units;
      }
      cursor.endEditBlock();
    }
  }
  applying_ = false;
  showModelSelection();
}

void RichEditView::release() {
  applying_ = true;
  {
    const QSignalBlocker blocker(this);
    document()->clear();
    pictures_.clear();
  }
  applying_ = false;
}

void RichEditView::showModelSelection() {
  applying_ = true;
  {
    const QSignalBlocker blocker(this);
    const auto& doc = model_.Document();
    QTextCursor cursor(document());
    const int start = model_.SelStart();
    cursor.setPosition(doc.utf16Offset(start));
    cursor.setPosition(doc.utf16Offset(start + model_.SelLength()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
  }
  applying_ = false;
}

void RichEditView::editedByUser(int position, int removed, int added) {
  if (applying_)
    return;
  // The document reports the changed span, sometimes wider than the edit and
  // sometimes past its end: clamp it to both texts, then keep only the part
  // that differs, so that unchanged characters keep their runs.
  const auto& doc = model_.Document();
  const int modelUnits = doc.utf16Offset(doc.length());
  const int viewUnits = document()->characterCount() - 1;
  position = std::clamp(position, 0, std::min(modelUnits, viewUnits));
  added = std::clamp(added, 0, viewUnits - position);
  removed = modelUnits - (viewUnits - added);
  if (removed < 0 || removed > modelUnits - position) {
    added = viewUnits - position;
    removed = modelUnits - position;
  }
  const int from = doc.pointAtUtf16(position);
  const QString before = shownText(doc.slice(from, doc.pointAtUtf16(position + removed) - from));
  const QString after = textBetween(document(), position, position + added);
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype prefix = 0;
  while (prefix < shorter && before.at(prefix) == after.at(prefix))
    ++prefix;
  qsizetype suffix = 0;
  while (suffix < shorter - prefix &&
         before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix)) {
    ++suffix;
  }
  // Never split a surrogate pair.
  if (prefix > 0 && before.at(prefix - 1).isHighSurrogate())
    --prefix;
  if (suffix > 0 && before.at(before.size() - suffix).isLowSurrogate())
    --suffix;
  if (before.size() == after.size() && prefix == before.size())
    return;
  const int start = doc.pointAtUtf16(position + static_cast<int>(prefix));
  const int end = doc.pointAtUtf16(position + static_cast<int>(before.size() - suffix));
  const std::string text = after.mid(prefix, after.size() - prefix - suffix).toStdString();
  applying_ = true;
  dispatch_([&] { model_.userReplace(start, end - start, text, kind_); });
  if (!text.empty())
    showModelFormat(position + static_cast<int>(prefix),
                    static_cast<int>(after.size() - prefix - suffix));
  applying_ = false;
  selectionMovedByUser();
}

void RichEditView::showModelFormat(int position, int units) {
  // The view gives typed text the format before the caret, or the one of a
  // selection's end; the model's rule decides, and a typed text has one format.
  const auto& runs = model_.Runs();
  const int point = model_.Document().pointAtUtf16(position);
  const auto run = std::upper_bound(runs.begin(), runs.end(), point,
                                    [](int p, const vcl::richtext::Run& r) { return p < r.start; });
  if (run == runs.begin())
    return;
  const QTextCharFormat format = toQt(std::prev(run)->format, pictures_);
  QTextCursor cursor(document());
  cursor.setPosition(position + units);
  if (cursor.charFormat() == format)
    return;
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  cursor.setCharFormat(format);
}

void RichEditView::selectionMovedByUser() {
  if (applying_)
    return;
  const auto& doc = model_.Document();
  const QTextCursor cursor = textCursor();
  const int anchor = doc.pointAtUtf16(cursor.anchor());
  const int position = doc.pointAtUtf16(cursor.position());
  applying_ = true;
  model_.SetSelection(anchor, position - anchor);
  applying_ = false;
}

bool RichEditView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport() && event->type() == QEvent::ContextMenu) {
    contextMenuEvent(static_cast<QContextMenuEvent*>(event));
    return true;
  }
  return QPlainTextEdit::eventFilter(watched, event);
}

void RichEditView::keyPressEvent(QKeyEvent* event) {
  if (const HistoryKey key = historyKey(*event); key != HistoryKey::None) {
    dispatch_([this, key] {
      if (key == HistoryKey::Undo)
        model_.Undo();
      else
        model_.Redo();
    });
    event->accept();
    return;
  }
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  const bool selected = textCursor().hasSelection();
  if (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ControlModifier)) {
    kind_ = vcl::EditKind::Typing;
    textCursor().insertText(QStringLiteral("\t"));
    kind_ = vcl::EditKind::Step;
    event->accept();
    return;
  }
  if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) && !selected)
    kind_ = vcl::EditKind::Deleting;
  else if (plain && !event->text().isEmpty() && event->text().at(0).isPrint())
    kind_ = vcl::EditKind::Typing;
  QPlainTextEdit::keyPressEvent(event);
  kind_ = vcl::EditKind::Step;
}

void RichEditView::inputMethodEvent(QInputMethodEvent* event) {
  kind_ = vcl::EditKind::Typing;
  QPlainTextEdit::inputMethodEvent(event);
  kind_ = vcl::EditKind::Step;
}

void RichEditView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (popupMenu_)
    popupMenu_(event->globalPos());
}

}  // namespace gui
