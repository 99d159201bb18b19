#include "components/rich_edit.h"

#include <algorithm>

#include "components/richtext/rtf_reader.h"

namespace vcl {

using richtext::TextEncoding;

namespace {

// Text from outside (typing, the clipboard): valid UTF-8 with '\n' breaks.
std::string typedText(std::string_view text) {
  return richtext::normalizeLineBreaks(richtext::toValidUtf8(text));
}

}  // namespace

int TRichEditLines::Count() const {
  return edit_->doc_.lineCount();
}

std::string TRichEditLines::operator[](int index) const {
  return edit_->savedLine(index);
}

std::string TRichEdit::savedLine(int index) const {
  const std::string_view line = doc_.line(index);
  constexpr std::string_view kObject = "\xEF\xBF\xBC";  // U+FFFC, where a picture stands
  if (!pictures_ || line.find(kObject) == std::string_view::npos)
    return std::string(line);
  const auto& runs = doc_.runs();
  std::string out;
  int point = doc_.lineStartPoint(index);
  for (std::size_t pos = 0; pos < line.size(); ++point) {
    const std::size_t from = pos;
    richtext::nextCodePoint(line, pos);
    if (line.substr(from, pos - from) == kObject) {
      const auto run = std::upper_bound(runs.begin(), runs.end(), point,
                                        [](int p, const richtext::Run& r) { return p < r.start; });
      if (run != runs.begin() && std::prev(run)->format.picture)
        continue;
    }
    out.append(line.substr(from, pos - from));
  }
  return out;
}

TRichEdit::TRichEdit(std::string name, TControl* parent, int left, int top, int width, int height)
    : TControl(std::move(name), parent, left, top, width, height), doc_("RichEdit1") {}

void TRichEdit::SetText(std::string_view text) {
  replaceDocument(richtext::Document(typedText(text)), true);
}

void TRichEdit::Clear() {
  if (doc_.length() == 0)
    return;
  // The text moves into the history: no copy of it is made.
  const int oldLines = doc_.lineCount();
  const int oldStart = selStart_;
  const int oldLength = selLength_;
  redo_.clear();
  Step step{0, 0, std::move(doc_), selStart_, selLength_, EditKind::Step};
  doc_ = richtext::Document();
  undo_.push_back(std::move(step));
  const richtext::Document& removed = undo_.back().other;
  lastChange_ = {0, removed.length(), 0, removed.text()};
  setSelectionQuiet(0, 0);
  notifyEdit(oldLines, oldStart, oldLength);
}

void TRichEdit::SetSelection(int start, int length) {
  const int oldStart = selStart_;
  const int oldLength = selLength_;
  setSelectionQuiet(start, length);
  if (selStart_ != oldStart || selLength_ != oldLength)
    notifyProperty(Property::Selection);
}

void TRichEdit::setSelectionQuiet(int start, int length) {
  if (length < 0) {
    start += length;
    length = -length;
  }
  selStart_ = std::clamp(start, 0, doc_.length());
  selLength_ = std::clamp(length, 0, doc_.length() - selStart_);
}

std::string TRichEdit::SelText() const {
  return doc_.slice(selStart_, selLength_);
}

void TRichEdit::userReplace(int start, int length, std::string_view text, EditKind kind) {
  const std::string inserted = typedText(text);
  start = std::clamp(start, 0, doc_.length());
  length = std::clamp(length, 0, doc_.length() - start);
  if (length == 0 && inserted.empty()) {
    SetSelection(start, 0);
    return;
  }
  const int oldLines = doc_.lineCount();
  const int oldStart = selStart_;
  const int oldLength = selLength_;
  const int added = richtext::codePointCount(inserted);
  record(start, length, added, inserted.find('\n') != std::string::npos, kind);
  doc_.replace(start, length, inserted);
  setSelectionQuiet(start + added, 0);
  notifyEdit(oldLines, oldStart, oldLength);
}

void TRichEdit::record(int start, int length, int inserted, bool breaks, EditKind kind) {
  redo_.clear();
  Step* open = undo_.empty() || undo_.back().kind != kind ? nullptr : &undo_.back();
  // Typing goes on where the run ended; deleting goes on before it (the
  // backspace key) or at its place (the delete key).
  if (open != nullptr && kind == EditKind::Typing && length == 0 && !breaks &&
      start == open->start + open->length) {
    open->length += inserted;
    lastChange_ = {start, 0, inserted, {}};
    return;
  }
  if (open != nullptr && kind == EditKind::Deleting && inserted == 0 && open->length == 0 &&
      (start + length == open->start || start == open->start)) {
    const bool before = start + length == open->start;
    const std::size_t bytesBefore = open->other.text().size();
    open->other.replace(before ? 0 : open->other.length(), 0, doc_.excerpt(start, length));
    const std::size_t bytes = open->other.text().size() - bytesBefore;
    open->start = start;
    lastChange_ = {start, length, 0,
                   std::string_view(open->other.text()).substr(before ? 0 : bytesBefore, bytes)};
    return;
  }
  // A typed line break, or typing over a selection, ends the run it is in.
  const EditKind stepKind = kind == EditKind::Typing && breaks ? EditKind::Step : kind;
  undo_.push_back(
      Step{start, inserted, doc_.excerpt(start, length), selStart_, selLength_, stepKind});
  lastChange_ = {start, length, inserted, undo_.back().other.text()};
}

void TRichEdit::swap(Step& step) {
  const int oldLength = step.length;
  const int newLength = step.other.length();
  if (step.start == 0 && oldLength == doc_.length()) {
    // The whole text changes places with the step's: moved, never copied.
    std::swap(doc_, step.other);
  } else {
    richtext::Document current = doc_.excerpt(step.start, oldLength);
    doc_.replace(step.start, oldLength, step.other);
    step.other = std::move(current);
  }
  step.length = newLength;
}

void TRichEdit::travel(std::vector<Step>& from, std::vector<Step>& to, bool undoing) {
  if (from.empty())
    return;
  const int oldLines = doc_.lineCount();
  const int oldStart = selStart_;
  const int oldLength = selLength_;
  Step step = std::move(from.back());
  from.pop_back();
  const int replaced = step.length;
  swap(step);
  if (undoing)
    setSelectionQuiet(step.selStart, step.selLength);
  else
    setSelectionQuiet(step.start + step.length, 0);
  to.push_back(std::move(step));
  // Told from where the replaced text now lies.
  const Step& done = to.back();
  lastChange_ = {done.start, replaced, done.length, done.other.text()};
  // Edits after an undo or a redo start steps of their own.
  if (!undo_.empty())
    undo_.back().kind = EditKind::Step;
  notifyEdit(oldLines, oldStart, oldLength);
}

void TRichEdit::Undo() {
  travel(undo_, redo_, true);
}

void TRichEdit::Redo() {
  travel(redo_, undo_, false);
}

void TRichEdit::CopyToClipboard(ClipboardPort& clipboard) const {
  if (selLength_ == 0)
    return;
  clipboard.setText(richtext::toValidUtf8(SelText()));
}

void TRichEdit::PasteFromClipboard(ClipboardPort& clipboard) {
  const std::string text = clipboard.text();
  if (text.empty())
    return;
  userReplace(selStart_, selLength_, text);
}

void TRichEdit::CutToClipboard(ClipboardPort& clipboard) {
  if (selLength_ == 0)
    return;
  CopyToClipboard(clipboard);
  userReplace(selStart_, selLength_, {});
}

bool TRichEdit::LoadFromBytes(std::string_view bytes) {
  if (bytes.size() > kMaxRichEditFileSize)
    return false;
  if (richtext::looksLikeRtf(bytes)) {
    // Saved as plain lines, one byte per character where that loses none.
    encoding_ = TextEncoding::Windows1252;
    replaceDocument(richtext::readRtf(bytes).document, false);
  } else {
    richtext::DecodedText decoded = richtext::decodeText(bytes);
    encoding_ = decoded.encoding;
    replaceDocument(richtext::Document(std::move(decoded.text)), false);
  }
  return true;
}

bool TRichEdit::LoadFromBuffer(std::string&& bytes) {
  if (bytes.size() > kMaxRichEditFileSize || richtext::looksLikeRtf(bytes))
    return LoadFromBytes(bytes);
  richtext::DecodedText decoded = richtext::decodeTextInPlace(std::move(bytes));
  // A buffer made for the largest file gives its room back under a small text.
  std::string& text = decoded.text;
  if (text.capacity() > 2 * text.size() + (std::size_t{1} << 20))
    text.shrink_to_fit();
  encoding_ = decoded.encoding;
  replaceDocument(richtext::Document(std::move(text)), false);
  return true;
}

void TRichEdit::replaceDocument(richtext::Document doc, bool caretAtEnd) {
  const int oldLines = doc_.lineCount();
  const int oldStart = selStart_;
  const int oldLength = selLength_;
  // A new text starts a new history.
  undo_.clear();
  redo_.clear();
  lastChange_ = {0, doc_.length(), doc.length(), {}};
  doc_ = std::move(doc);
  pictures_ = std::any_of(doc_.runs().begin(), doc_.runs().end(),
                          [](const richtext::Run& r) { return r.format.picture != nullptr; });
  setSelectionQuiet(caretAtEnd ? doc_.length() : 0, 0);
  notifyEdit(oldLines, oldStart, oldLength);
}

void TRichEdit::notifyEdit(int oldLineCount, int oldStart, int oldLength) {
  notifyProperty(Property::Text);
  if (doc_.lineCount() != oldLineCount)
    notifyProperty(Property::Lines);
  if (selStart_ != oldStart || selLength_ != oldLength)
    notifyProperty(Property::Selection);
}

TextEncoding TRichEdit::Encoding() const {
  if (!pictures_)
    return richtext::encodingToSave(doc_.text(), encoding_);
  for (int i = 0; i < doc_.lineCount(); ++i) {
    if (richtext::encodingToSave(savedLine(i), encoding_) != encoding_)
      return TextEncoding::Utf8;
  }
  return encoding_;
}

std::string TRichEdit::EncodeLines() const {
  const TextEncoding encoding = Encoding();
  std::string out(richtext::byteOrderMark(encoding));
  out.reserve(doc_.text().size() + static_cast<std::size_t>(doc_.lineCount()) + 2);
  const int count = doc_.lineCount();
  for (int i = 0; i < count; ++i)
    out += richtext::encodeLine(savedLine(i), encoding);
  return out;
}

bool TRichEdit::isConsistent() const {
  return doc_.isConsistent() && selStart_ >= 0 && selLength_ >= 0 &&
         selStart_ + selLength_ <= doc_.length();
}

}  // namespace vcl
