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

// Where every character has a Windows-1252 byte, an RTF document is saved as
// one byte per character; otherwise as UTF-8, so that nothing is lost.
TextEncoding encodingFor(const std::string& utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    if (richtext::codePointToWindows1252(richtext::nextCodePoint(utf8, pos)) < 0) {
      return TextEncoding::Utf8;
    }
  }
  return TextEncoding::Windows1252;
}

}  // namespace

int TRichEditLines::Count() const {
  return edit_->doc_.lineCount();
}

std::string TRichEditLines::operator[](int index) const {
  return std::string(edit_->doc_.line(index));
}

TRichEdit::TRichEdit(std::string name, TControl* parent, int left, int top, int width, int height)
    : TControl(std::move(name), parent, left, top, width, height), doc_("RichEdit1") {}

void TRichEdit::SetText(std::string_view text) {
  const int oldLines = doc_.lineCount();
  const int oldStart = selStart_;
  const int oldLength = selLength_;
  doc_ = richtext::Document(typedText(text));
  setSelectionQuiet(doc_.length(), 0);
  notifyEdit(oldLines, oldStart, oldLength);
}

void TRichEdit::Clear() {
  SetText({});
}

void TRichEdit::SetSelection(int start, int length) {
  const int oldStart = selStart_;
  const int oldLength = selLength_;
  setSelectionQuiet(start, length);
  if (selStart_ != oldStart || selLength_ != oldLength)
    notifyProperty("Selection");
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

void TRichEdit::userReplace(int start, int length, std::string_view text) {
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
  doc_.replace(start, length, inserted);
  setSelectionQuiet(start + richtext::codePointCount(inserted), 0);
  notifyEdit(oldLines, oldStart, oldLength);
}

void TRichEdit::CopyToClipboard(ClipboardPort& clipboard) const {
  if (selLength_ == 0)
    return;
  clipboard.setText(SelText());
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
  clipboard.setText(SelText());
  userReplace(selStart_, selLength_, {});
}

bool TRichEdit::LoadFromBytes(std::string_view bytes) {
  if (bytes.size() > kMaxRichEditFileSize)
    return false;
  if (richtext::looksLikeRtf(bytes)) {
    richtext::Document doc = richtext::readRtf(bytes).document;
    encoding_ = encodingFor(doc.text());
    replaceDocument(std::move(doc));
  } else {
    richtext::DecodedText decoded = richtext::decodeText(bytes);
    encoding_ = decoded.encoding;
    replaceDocument(richtext::Document(std::move(decoded.text)));
  }
  return true;
}

void TRichEdit::replaceDocument(richtext::Document doc) {
  const int oldLines = doc_.lineCount();
  const int oldStart = selStart_;
  const int oldLength = selLength_;
  doc_ = std::move(doc);
  setSelectionQuiet(0, 0);
  notifyEdit(oldLines, oldStart, oldLength);
}

void TRichEdit::notifyEdit(int oldLineCount, int oldStart, int oldLength) {
  notifyProperty("Text");
  if (doc_.lineCount() != oldLineCount)
    notifyProperty("Lines");
  if (selStart_ != oldStart || selLength_ != oldLength)
    notifyProperty("Selection");
}

std::string TRichEdit::EncodeLines() const {
  std::string out;
  out.reserve(doc_.text().size() + static_cast<std::size_t>(doc_.lineCount()) + 2);
  const int count = doc_.lineCount();
  for (int i = 0; i < count; ++i) {
    out += richtext::encodeText(doc_.line(i), encoding_);
    out += "\r\n";
  }
  return out;
}

bool TRichEdit::isConsistent() const {
  return doc_.isConsistent() && selStart_ >= 0 && selLength_ >= 0 &&
         selStart_ + selLength_ <= doc_.length();
}

}  // namespace vcl
