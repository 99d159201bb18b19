/*
 * Implements the headless rich editor. Every edit captures the old line count and selection first,
 * then records history (record, or a fresh history in replaceDocument), changes doc_, clamps the
 * selection with setSelectionQuiet and reports through notifyEdit, which compares against the
 * captured values. Undo and redo pop a Step from one stack, have swap exchange its held document
 * with the range it covers, and push it on the other stack, so the stacks hold only replaced text.
 * Saving reads lines through savedLine, which drops picture placeholders, in the encoding Encoding
 * picks.
 */
#include "components/rich_edit.h"

#include <algorithm>

#include "components/richtext/rtf_reader.h"

namespace vcl {

using richtext::TextEncoding;

namespace {

// Text from outside (typing, the clipboard): valid UTF-8 with '\n' breaks.
std::string typedText(std::string_view text) {
  // The bytes are made valid UTF-8 first, then the line breaks are normalized to single '\n'.
  return richtext::normalizeLineBreaks(richtext::toValidUtf8(text));
}

// The removed text a change tells, when short enough to be told.
std::string told(const richtext::Document& removed) {
  // At exactly kLongestToldChange code points the text is still told; one more gives an empty
  // string.
  return removed.length() <= kLongestToldChange ? removed.text() : std::string();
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
  // Fast path: with no pictures read, or no U+FFFC on this line, the line is saved as it stands.
  if (!pictures_ || line.find(kObject) == std::string_view::npos)
    return std::string(line);
  const auto& runs = doc_.runs();
  std::string out;
  // point is the document position of the current code point; the loop's ++point advances it once
  // for each code point that nextCodePoint steps over.
  int point = doc_.lineStartPoint(index);
  for (std::size_t pos = 0; pos < line.size(); ++point) {
    const std::size_t from = pos;
    richtext::nextCodePoint(line, pos);
    if (line.substr(from, pos - from) == kObject) {
      // Runs are contiguous and sorted, so the run before the first one starting after point is
      // the run holding point. A U+FFFC in a picture run is dropped; one in a plain run stays as a
      // character.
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
  // The whole old text becomes the step's other over the empty range [0, 0), so undo inserts it
  // back at 0.
  Step step{0, 0, std::move(doc_), selStart_, selLength_, EditKind::Step};
  doc_ = richtext::Document();
  undo_.push_back(std::move(step));
  // The length is read from the step because doc_ has already been moved out.
  lastChange_ = {0, undo_.back().other.length(), 0, told(undo_.back().other)};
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
    // Example: (10, -3) becomes start 7, length 3.
    start += length;
    length = -length;
  }
  selStart_ = std::clamp(start, 0, doc_.length());
  // Start is clamped first so that it bounds the length: in a 5-point text, (3, 10) gives start 3,
  // length 2.
  selLength_ = std::clamp(length, 0, doc_.length() - selStart_);
}

std::string TRichEdit::SelText() const {
  return doc_.slice(selStart_, selLength_);
}

void TRichEdit::userReplace(int start, int length, std::string_view text, EditKind kind) {
  const std::string inserted = typedText(text);
  start = std::clamp(start, 0, doc_.length());
  length = std::clamp(length, 0, doc_.length() - start);
  // Nothing removed and nothing inserted: only the caret moves; no history step and no Text
  // notice.
  if (length == 0 && inserted.empty()) {
    SetSelection(start, 0);
    return;
  }
  const int oldLines = doc_.lineCount();
  const int oldStart = selStart_;
  const int oldLength = selLength_;
  const int added = richtext::codePointCount(inserted);
  // record runs before the replace because it excerpts the text that is about to be removed.
  record(start, length, added, inserted.find('\n') != std::string::npos, kind);
  doc_.replace(start, length, inserted);
  setSelectionQuiet(start + added, 0);
  notifyEdit(oldLines, oldStart, oldLength);
}

void TRichEdit::record(int start, int length, int inserted, bool breaks, EditKind kind) {
  redo_.clear();
  // Only a step of the same kind can grow; a Step-kind step matches neither branch below, so it is
  // never extended.
  Step* open = undo_.empty() || undo_.back().kind != kind ? nullptr : &undo_.back();
  // Typing goes on where the run ended; deleting goes on before it (the
  // backspace key) or at its place (the delete key).
  if (open != nullptr && kind == EditKind::Typing && length == 0 && !breaks &&
      start == open->start + open->length) {
    // Example: "a" typed at 5 opens a step of start 5 and length 1; "b" typed at 6 equals 5 + 1,
    // so the length becomes 2 and one undo removes both.
    open->length += inserted;
    lastChange_ = {start, 0, inserted, {}};
    return;
  }
  if (open != nullptr && kind == EditKind::Deleting && inserted == 0 && open->length == 0 &&
      (start + length == open->start || start == open->start)) {
    const bool before = start + length == open->start;
    const richtext::Document removed = doc_.excerpt(start, length);
    // Backspace prepends the removed text, the delete key appends it. Example: a step at 10
    // holding "c"; a backspace removing 9..10 ("b") leaves other "bc" and start 9.
    open->other.replace(before ? 0 : open->other.length(), 0, removed);
    open->start = start;
    lastChange_ = {start, length, 0, told(removed)};
    return;
  }
  // A typed line break, or typing over a selection, ends the run it is in.
  const EditKind stepKind = kind == EditKind::Typing && breaks ? EditKind::Step : kind;
  undo_.push_back(
      Step{start, inserted, doc_.excerpt(start, length), selStart_, selLength_, stepKind});
  lastChange_ = {start, length, inserted, told(undo_.back().other)};
}

void TRichEdit::swap(Step& step) {
  const int oldLength = step.length;
  const int newLength = step.other.length();
  if (step.start == 0 && oldLength == doc_.length()) {
    // The whole text changes places with the step's: moved, never copied.
    std::swap(doc_, step.other);
  } else {
    // Otherwise the range's current text is kept in the step while other takes its place.
    richtext::Document current = doc_.excerpt(step.start, oldLength);
    doc_.replace(step.start, oldLength, step.other);
    step.other = std::move(current);
  }
  // The range now spans the text just put in, so the next swap covers exactly it.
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
  // Read before swap changes step.length.
  const int replaced = step.length;
  swap(step);
  if (undoing)
    setSelectionQuiet(step.selStart, step.selLength);
  else
    setSelectionQuiet(step.start + step.length, 0);
  to.push_back(std::move(step));
  // Told from where the replaced text now lies.
  const Step& done = to.back();
  lastChange_ = {done.start, replaced, done.length, told(done.other)};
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
  // Refused before anything reaches the loader, so the content stays unchanged.
  if (bytes.size() > kMaxRichEditFileSize)
    return false;
  richtext::TextLoader loader;
  loader.add(bytes);
  load(loader);
  return true;
}

bool TRichEdit::LoadFromBuffer(std::string&& bytes) {
  // Moving into a local frees the caller's buffer once this returns.
  const std::string taken = std::move(bytes);
  return LoadFromBytes(taken);
}

platform::ErrorCode TRichEdit::LoadFromFile(platform::FileSystem& fs, const platform::Path& path) {
  richtext::TextLoader loader;
  const platform::ErrorCode code = fs.readFileInPieces(
      path, kMaxRichEditFileSize, [&](std::string_view piece) { loader.add(piece); });
  // Only a complete read replaces the text; on any error code the editor keeps its content.
  if (code == platform::kOk)
    load(loader);
  return code;
}

void TRichEdit::load(richtext::TextLoader& loader) {
  richtext::LoadedText loaded = loader.finish();
  encoding_ = loaded.encoding;
  replaceDocument(std::move(loaded.document), false);
}

void TRichEdit::replaceDocument(richtext::Document doc, bool caretAtEnd) {
  const int oldLines = doc_.lineCount();
  const int oldStart = selStart_;
  const int oldLength = selLength_;
  // A new text starts a new history.
  undo_.clear();
  redo_.clear();
  // The old length is taken before doc_ is replaced.
  lastChange_ = {0, doc_.length(), doc.length(), {}};
  doc_ = std::move(doc);
  // Set once for each new document; later edits do not change it.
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
  if (!pictures_) {
    TextEncoding out = encoding_;
    if (encoding_ != TextEncoding::Windows1252)
      return out;  // the only one a typed character can be missing from
    // Stops testing once a piece needed another encoding: the if skips every later piece.
    doc_.forEachPiece([&](std::string_view piece) {
      if (out == encoding_)
        out = richtext::encodingToSave(piece, encoding_);
    });
    return out;
  }
  for (int i = 0; i < doc_.lineCount(); ++i) {
    // Lines are tested as saved, so a picture's placeholder alone does not force UTF-8.
    if (richtext::encodingToSave(savedLine(i), encoding_) != encoding_)
      return TextEncoding::Utf8;
  }
  return encoding_;
}

std::string TRichEdit::EncodeLines() const {
  const TextEncoding encoding = Encoding();
  std::string out(richtext::byteOrderMark(encoding));
  // A starting capacity only; the encoded text may still grow beyond it.
  out.reserve(doc_.bytes() + static_cast<std::size_t>(doc_.lineCount()) + 2);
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
