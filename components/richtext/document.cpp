#include "components/richtext/document.h"

#include <algorithm>

#include "components/richtext/text_codec.h"

namespace vcl::richtext {

Document::Document(std::string text, CharFormat format) : text_(std::move(text)) {
  length_ = codePointCount(text_);
  if (length_ > 0)
    runs_.push_back(Run{0, length_, std::move(format)});
}

void Document::addRun(int length, const CharFormat& format) {
  if (length <= 0)
    return;
  if (!runs_.empty() && runs_.back().format == format) {
    runs_.back().length += length;
  } else {
    runs_.push_back(Run{length_, length, format});
  }
  length_ += length;
}

void Document::append(std::string_view utf8, const CharFormat& format) {
  if (utf8.empty())
    return;
  text_.append(utf8);
  addRun(codePointCount(utf8), format);
  lineIndexValid_ = false;
}

void Document::appendCodePoint(char32_t cp, const CharFormat& format) {
  appendUtf8(text_, cp);
  addRun(1, format);
  lineIndexValid_ = false;
}

void Document::replace(int start, int count, std::string_view utf8) {
  start = std::clamp(start, 0, length_);
  count = std::clamp(count, 0, length_ - start);
  if (count == 0 && utf8.empty())
    return;

  // The inserted text continues the format of the character before it.
  CharFormat inserted;
  if (!runs_.empty()) {
    const int at = start > 0 ? start - 1 : 0;
    for (const Run& run : runs_) {
      if (at >= run.start && at < run.start + run.length) {
        inserted = run.format;
        break;
      }
    }
  }

  const std::size_t b0 = byteOffsetOf(text_, start);
  const std::size_t b1 = b0 + byteOffsetOf(std::string_view(text_).substr(b0), count);
  text_.replace(b0, b1 - b0, utf8);
  lineIndexValid_ = false;

  std::vector<Run> old;
  old.swap(runs_);
  length_ = 0;
  const int end = start + count;
  bool insertedDone = false;
  auto insertNew = [&] {
    if (!insertedDone)
      addRun(codePointCount(utf8), inserted);
    insertedDone = true;
  };
  for (const Run& run : old) {
    const int runEnd = run.start + run.length;
    if (run.start < start)
      addRun(std::min(runEnd, start) - run.start, run.format);
    if (runEnd > start)
      insertNew();
    if (runEnd > end)
      addRun(runEnd - std::max(run.start, end), run.format);
  }
  insertNew();
}

std::string Document::slice(int start, int count) const {
  start = std::clamp(start, 0, length_);
  count = std::clamp(count, 0, length_ - start);
  const std::size_t b0 = byteOffsetOf(text_, start);
  const std::size_t len = byteOffsetOf(std::string_view(text_).substr(b0), count);
  return text_.substr(b0, len);
}

void Document::buildLineIndex() const {
  if (lineIndexValid_)
    return;
  lineStarts_.clear();
  if (!text_.empty()) {
    lineStarts_.push_back(0);
    for (std::size_t i = 0; i + 1 < text_.size(); ++i) {
      if (text_[i] == '\n')
        lineStarts_.push_back(i + 1);
    }
  }
  lineIndexValid_ = true;
}

int Document::lineCount() const {
  buildLineIndex();
  return static_cast<int>(lineStarts_.size());
}

std::string_view Document::line(int index) const {
  buildLineIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= lineStarts_.size())
    return {};
  const auto i = static_cast<std::size_t>(index);
  const std::size_t begin = lineStarts_[i];
  std::size_t end = i + 1 < lineStarts_.size() ? lineStarts_[i + 1] - 1 : text_.size();
  if (i + 1 == lineStarts_.size() && end > begin && text_[end - 1] == '\n')
    --end;
  return std::string_view(text_).substr(begin, end - begin);
}

bool Document::isConsistent() const {
  if (!isValidUtf8(text_) || text_.find('\r') != std::string::npos)
    return false;
  if (length_ != codePointCount(text_))
    return false;
  int next = 0;
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    const Run& run = runs_[i];
    if (run.start != next || run.length <= 0)
      return false;
    if (i > 0 && runs_[i - 1].format == run.format)
      return false;
    next += run.length;
  }
  return next == length_;
}

}  // namespace vcl::richtext
