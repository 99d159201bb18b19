#include "components/richtext/document.h"

#include <algorithm>

#include "components/richtext/text_codec.h"

namespace vcl::richtext {

Document::Document(std::string text, CharFormat format) : text_(std::move(text)) {
  // Room for typing, so that the first typed key does not move a large text
  // to a new buffer: the copy is made while loading.
  if (text_.capacity() - text_.size() < text_.size() / 64)
    text_.reserve(text_.size() + text_.size() / 32 + 64);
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
  marksValid_ = false;
}

void Document::appendCodePoint(char32_t cp, const CharFormat& format) {
  appendUtf8(text_, cp);
  addRun(1, format);
  lineIndexValid_ = false;
  marksValid_ = false;
}

namespace {

// A mark every this many bytes keeps a position lookup short; twice this
// between two marks and the gap is filled again.
constexpr std::size_t kMarkSpacing = 4096;

bool isContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// UTF-16 units of the code point whose lead byte is `lead`.
int unitsOf(char lead) {
  return static_cast<unsigned char>(lead) >= 0xF0 ? 2 : 1;
}

}  // namespace

Document::Mark Document::stepOver(Mark m) const {
  m.unit += unitsOf(text_[m.byte]);
  ++m.point;
  ++m.byte;
  while (m.byte < text_.size() && isContinuation(text_[m.byte]))
    ++m.byte;
  return m;
}

std::vector<Document::Mark> Document::marksFrom(Mark from, std::size_t end) const {
  // Counts lead bytes rather than stepping over each character: a large text
  // is indexed at the speed of a pass over its bytes.
  std::vector<Mark> out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  Mark m = from;
  for (;;) {
    const std::size_t stop = std::min(m.byte + kMarkSpacing, end);
    for (; m.byte < stop; ++m.byte) {
      if ((bytes[m.byte] & 0xC0) != 0x80) {
        ++m.point;
        m.unit += bytes[m.byte] >= 0xF0 ? 2 : 1;
      }
    }
    while (m.byte < end && (bytes[m.byte] & 0xC0) == 0x80)
      ++m.byte;
    if (m.byte >= end)
      return out;
    out.push_back(m);
  }
}

void Document::buildMarks() const {
  if (marksValid_)
    return;
  marks_.assign(1, Mark{});
  const std::vector<Mark> rest = marksFrom(Mark{}, text_.size());
  marks_.insert(marks_.end(), rest.begin(), rest.end());
  marksValid_ = true;
}

Document::Mark Document::markAtPoint(int point) const {
  buildMarks();
  point = std::clamp(point, 0, length_);
  auto it = std::upper_bound(marks_.begin(), marks_.end(), point,
                             [](int p, const Mark& m) { return p < m.point; });
  Mark m = *std::prev(it);
  while (m.point < point)
    m = stepOver(m);
  return m;
}

Document::Mark Document::markAtByte(std::size_t byte) const {
  buildMarks();
  byte = std::min(byte, text_.size());
  auto it = std::upper_bound(marks_.begin(), marks_.end(), byte,
                             [](std::size_t b, const Mark& m) { return b < m.byte; });
  Mark m = *std::prev(it);
  while (m.byte < byte)
    m = stepOver(m);
  return m;
}

int Document::utf16Offset(int point) const {
  return markAtPoint(point).unit;
}

int Document::pointAtUtf16(int units) const {
  buildMarks();
  auto it = std::upper_bound(marks_.begin(), marks_.end(), units,
                             [](int u, const Mark& m) { return u < m.unit; });
  Mark m = *std::prev(it);
  while (m.byte < text_.size() && m.unit + unitsOf(text_[m.byte]) <= units)
    m = stepOver(m);
  return m.point;
}

void Document::replace(int start, int count, std::string_view utf8) {
  replaceText(start, count, utf8, nullptr);
}

void Document::replace(int start, int count, const Document& piece) {
  replaceText(start, count, piece.text_, &piece.runs_);
}

void Document::replaceText(int start, int count, std::string_view utf8,
                           const std::vector<Run>* pieceRuns) {
  start = std::clamp(start, 0, length_);
  count = std::clamp(count, 0, length_ - start);
  if (count == 0 && utf8.empty())
    return;

  const Mark from = markAtPoint(start);
  Mark to = from;
  while (to.point < start + count)
    to = stepOver(to);
  Mark added;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (!isContinuation(utf8[i])) {
      ++added.point;
      added.unit += unitsOf(utf8[i]);
    }
  }
  added.byte = utf8.size();

  replaceRuns(start, count, added.point, pieceRuns);
  if (lineIndexValid_)
    replaceLineStarts(from.byte, to.byte, utf8);
  text_.replace(from.byte, to.byte - from.byte, utf8);
  length_ += added.point - count;
  if (marksValid_) {
    // Marks after the edit move by what it added less what it removed; the
    // unsigned byte shift wraps around as intended when the text shrinks.
    replaceMarks(from.byte, to.byte,
                 Mark{added.byte - (to.byte - from.byte), added.point - (to.point - from.point),
                      added.unit - (to.unit - from.unit)});
  }
}

void Document::replaceRuns(int start, int count, int inserted, const std::vector<Run>* pieceRuns) {
  const int end = start + count;
  auto runAt = [&](int point) {
    return static_cast<std::size_t>(
        std::upper_bound(runs_.begin(), runs_.end(), point,
                         [](int p, const Run& r) { return p < r.start; }) -
        runs_.begin() - 1);
  };
  // The runs the edit touches, with the one before it (its format goes on)
  // and the one after it, so that equal neighbours merge.
  std::size_t first = 0;
  std::size_t last = 0;
  if (!runs_.empty()) {
    first = runAt(start > 0 ? start - 1 : 0);
    last = end < length_ ? runAt(end) + 1 : runs_.size();
  }
  CharFormat format = runs_.empty() ? CharFormat{} : runs_[first].format;
  format.picture = nullptr;
  const int windowStart = runs_.empty() ? 0 : runs_[first].start;

  std::vector<Run> window;
  auto add = [&](int length, const CharFormat& f) {
    if (length <= 0)
      return;
    if (!window.empty() && window.back().format == f) {
      window.back().length += length;
    } else {
      const int at = window.empty() ? windowStart : window.back().start + window.back().length;
      window.push_back(Run{at, length, f});
    }
  };
  auto addInserted = [&] {
    if (pieceRuns == nullptr) {
      add(inserted, format);
      return;
    }
    for (const Run& run : *pieceRuns)
      add(run.length, run.format);
  };
  bool insertedDone = false;
  for (std::size_t i = first; i < last; ++i) {
    const Run& run = runs_[i];
    const int runEnd = run.start + run.length;
    if (run.start < start)
      add(std::min(runEnd, start) - run.start, run.format);
    if (runEnd > start && !insertedDone) {
      addInserted();
      insertedDone = true;
    }
    if (runEnd > end)
      add(runEnd - std::max(run.start, end), run.format);
  }
  if (!insertedDone)
    addInserted();

  const int shift = inserted - count;
  for (std::size_t i = last; i < runs_.size(); ++i)
    runs_[i].start += shift;
  const auto at = runs_.begin() + static_cast<std::ptrdiff_t>(first);
  const std::size_t common = std::min(window.size(), last - first);
  std::move(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(common), at);
  if (window.size() > common) {
    runs_.insert(at + static_cast<std::ptrdiff_t>(common),
                 std::make_move_iterator(window.begin() + static_cast<std::ptrdiff_t>(common)),
                 std::make_move_iterator(window.end()));
  } else {
    runs_.erase(at + static_cast<std::ptrdiff_t>(common),
                runs_.begin() + static_cast<std::ptrdiff_t>(last));
  }
}

void Document::replaceLineStarts(std::size_t b0, std::size_t b1, std::string_view utf8) {
  // A start one past a removed break goes; the starts after the removed text
  // move; the inserted breaks bring theirs.
  auto lo = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), b0);
  auto hi = std::upper_bound(lo, lineStarts_.end(), b1);
  std::vector<std::size_t> fresh;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\n')
      fresh.push_back(b0 + i + 1);
  }
  const std::size_t shift = utf8.size() - (b1 - b0);  // wraps around when shrinking
  for (auto it = hi; it != lineStarts_.end(); ++it)
    *it += shift;
  const auto removed = hi - lo;
  const auto common = std::min<std::ptrdiff_t>(removed, static_cast<std::ptrdiff_t>(fresh.size()));
  std::copy(fresh.begin(), fresh.begin() + common, lo);
  if (static_cast<std::ptrdiff_t>(fresh.size()) > common)
    lineStarts_.insert(lo + common, fresh.begin() + common, fresh.end());
  else
    lineStarts_.erase(lo + common, hi);
}

void Document::replaceMarks(std::size_t b0, std::size_t b1, const Mark& shift) {
  auto lo = std::upper_bound(marks_.begin(), marks_.end(), b0,
                             [](std::size_t b, const Mark& m) { return b < m.byte; });
  auto hi = std::lower_bound(lo, marks_.end(), b1,
                             [](const Mark& m, std::size_t b) { return m.byte < b; });
  for (auto it = hi; it != marks_.end(); ++it) {
    it->byte += shift.byte;
    it->point += shift.point;
    it->unit += shift.unit;
  }
  lo = marks_.erase(lo, hi);
  // Fill the gap around the edit again when it grew too wide to scan.
  const Mark before = *std::prev(lo);
  const std::size_t next = lo == marks_.end() ? text_.size() : lo->byte;
  if (next - before.byte >= 2 * kMarkSpacing) {
    const std::vector<Mark> fill = marksFrom(before, next);
    marks_.insert(lo, fill.begin(), fill.end());
  }
}

std::string Document::slice(int start, int count) const {
  start = std::clamp(start, 0, length_);
  count = std::clamp(count, 0, length_ - start);
  const std::size_t b0 = markAtPoint(start).byte;
  const std::size_t len = byteOffsetOf(std::string_view(text_).substr(b0), count);
  return text_.substr(b0, len);
}

Document Document::excerpt(int start, int count) const {
  start = std::clamp(start, 0, length_);
  count = std::clamp(count, 0, length_ - start);
  Document out;
  out.text_ = slice(start, count);
  out.length_ = count;
  const int end = start + count;
  auto run = std::upper_bound(runs_.begin(), runs_.end(), start,
                              [](int p, const Run& r) { return p < r.start; });
  if (run != runs_.begin())
    run = std::prev(run);
  for (; run != runs_.end() && run->start < end; ++run) {
    const int from = std::max(run->start, start);
    const int to = std::min(run->start + run->length, end);
    if (to > from)
      out.runs_.push_back(Run{from - start, to - from, run->format});
  }
  return out;
}

void Document::buildLineIndex() const {
  if (lineIndexValid_)
    return;
  lineStarts_.assign(1, 0);
  for (std::size_t at = text_.find('\n'); at != std::string::npos; at = text_.find('\n', at + 1))
    lineStarts_.push_back(at + 1);
  lineIndexValid_ = true;
}

int Document::lineCount() const {
  if (text_.empty())
    return 0;
  buildLineIndex();
  return static_cast<int>(lineStarts_.size()) - (text_.back() == '\n' ? 1 : 0);
}

std::string_view Document::line(int index) const {
  if (index < 0 || index >= lineCount())
    return {};
  const auto i = static_cast<std::size_t>(index);
  const std::size_t begin = lineStarts_[i];
  const std::size_t end = i + 1 < lineStarts_.size() ? lineStarts_[i + 1] - 1 : text_.size();
  return std::string_view(text_).substr(begin, end - begin);
}

int Document::shownLineCount() const {
  buildLineIndex();
  return static_cast<int>(lineStarts_.size());
}

int Document::lineOfPoint(int point) const {
  buildLineIndex();
  const std::size_t byte = markAtPoint(point).byte;
  return static_cast<int>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), byte) -
                          lineStarts_.begin()) -
         1;
}

int Document::lineStartPoint(int index) const {
  buildLineIndex();
  index = std::clamp(index, 0, static_cast<int>(lineStarts_.size()) - 1);
  return markAtByte(lineStarts_[static_cast<std::size_t>(index)]).point;
}

int Document::longestLine() const {
  buildLineIndex();
  std::size_t longest = 0;
  int at = 0;
  for (std::size_t i = 0; i < lineStarts_.size(); ++i) {
    const std::size_t end = i + 1 < lineStarts_.size() ? lineStarts_[i + 1] - 1 : text_.size();
    if (end - lineStarts_[i] > longest) {
      longest = end - lineStarts_[i];
      at = static_cast<int>(i);
    }
  }
  return at;
}

bool Document::isConsistent() const {
  if (!isEscapedUtf8(text_) || text_.find('\r') != std::string::npos)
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
  if (next != length_)
    return false;
  // The indexes kept up to date by replace() must equal fresh ones.
  if (lineIndexValid_ || marksValid_) {
    Document fresh;
    fresh.text_ = text_;
    fresh.length_ = length_;
    if (lineIndexValid_) {
      fresh.buildLineIndex();
      if (fresh.lineStarts_ != lineStarts_)
        return false;
    }
    if (marksValid_) {
      for (std::size_t i = 0; i < marks_.size(); ++i) {
        const Mark want = fresh.markAtPoint(marks_[i].point);
        if (want.byte != marks_[i].byte || want.unit != marks_[i].unit)
          return false;
        if (i > 0 && marks_[i].byte <= marks_[i - 1].byte)
          return false;
      }
      if (marks_.empty() || marks_.front().byte != 0)
        return false;
    }
  }
  return true;
}

}  // namespace vcl::richtext
