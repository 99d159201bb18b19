/*
 * Keeps a text in TextBlocks and its character formatting as a vector of runs, both counted in
 * code points, and edits the two together. The runs keep the rules isConsistent checks: they start
 * at 0 and follow one another without gaps, each has a positive length and differs in format from
 * the one before, and their lengths add up to length_. Appends grow or merge the last run. replace
 * rebuilds runs only in a window around the edit and shifts the runs after it. It then swaps the
 * text's bytes.
 */
#include "components/richtext/document.h"

#include <algorithm>

#include "components/richtext/text_codec.h"

namespace vcl::richtext {

Document::Document(std::string text, CharFormat format) {
  text_.append(text);
  length_ = text_.end().point;
  // An empty text gets no run, since runs must have a positive length.
  if (length_ > 0)
    runs_.push_back(Run{0, length_, std::move(format)});
}

void Document::addRun(int length, const CharFormat& format) {
  if (length <= 0)
    return;
  if (!runs_.empty() && runs_.back().format == format) {
    runs_.back().length += length;
  } else {
    // The new run starts at the old length, so length_ grows only afterwards.
    runs_.push_back(Run{length_, length, format});
  }
  length_ += length;
}

void Document::append(std::string_view utf8, const CharFormat& format) {
  if (utf8.empty())
    return;
  text_.append(utf8);
  addRun(codePointCount(utf8), format);
}

void Document::appendCodePoint(char32_t cp, const CharFormat& format) {
  std::string utf8;
  appendUtf8(utf8, cp);
  text_.append(utf8);
  addRun(1, format);
}

int Document::utf16Offset(int point) const {
  return text_.atPoint(point).unit;
}

int Document::pointAtUtf16(int units) const {
  return text_.atUnit(units).point;
}

void Document::replace(int start, int count, std::string_view utf8) {
  replaceText(start, count, utf8, nullptr);
}

void Document::replace(int start, int count, const Document& piece) {
  replaceText(start, count, {}, &piece);
}

void Document::replaceText(int start, int count, std::string_view utf8, const Document* piece) {
  // Example: with length 8, start 5 and count 10 become 5 and 3.
  start = std::clamp(start, 0, length_);
  count = std::clamp(count, 0, length_ - start);
  const int added = piece != nullptr ? piece->length_ : codePointCount(utf8);
  if (count == 0 && added == 0)
    return;
  // Byte offsets are read before anything changes, while they still describe the old text.
  const std::size_t from = text_.atPoint(start).byte;
  const std::size_t to = text_.atPoint(start + count).byte;
  // Runs are rebuilt before length_ moves, because replaceRuns compares the edit's end with the
  // old length.
  replaceRuns(start, count, added, piece != nullptr ? &piece->runs_ : nullptr);
  if (piece != nullptr)
    text_.replace(from, to, piece->text_);
  else
    text_.replace(from, to, utf8);
  length_ += added - count;
}

void Document::replaceRuns(int start, int count, int inserted, const std::vector<Run>* pieceRuns) {
  const int end = start + count;
  // Index of the run holding `point`, which is the last run whose start is not after it; this
  // needs a non-empty runs_ whose first run starts at 0.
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
    // first holds the character before the edit (at start 0, the one after it), and its format
    // goes to inserted plain text; last is one past the run holding the edit's end, or the end of
    // runs_.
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
  // Example: with runs A[0,5) and B[5,10), inserting 3 at 5 gives first 0 and last 2. A adds 5; B
  // ends after 5, so the insertion goes in A's format and merges into A[0,8). B's rest then gives
  // B[8,13).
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
  // Reached when no run in the window ends past start: an insertion at the text's end, or into an
  // empty text.
  if (!insertedDone)
    addInserted();

  const int shift = inserted - count;
  for (std::size_t i = last; i < runs_.size(); ++i)
    runs_[i].start += shift;
  const auto at = runs_.begin() + static_cast<std::ptrdiff_t>(first);
  const std::size_t common = std::min(window.size(), last - first);
  // The window takes the place of runs [first, last): as many runs as both have are overwritten,
  // then the extra new runs are inserted or the leftover old ones erased.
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

std::string Document::slice(int start, int count) const {
  start = std::clamp(start, 0, length_);
  count = std::clamp(count, 0, length_ - start);
  return text_.slice(text_.atPoint(start).byte, text_.atPoint(start + count).byte);
}

Document Document::excerpt(int start, int count) const {
  start = std::clamp(start, 0, length_);
  count = std::clamp(count, 0, length_ - start);
  Document out;
  out.text_.appendRange(text_, text_.atPoint(start).byte, text_.atPoint(start + count).byte);
  out.length_ = count;
  const int end = start + count;
  // The run holding start is the one before the first run that starts after it.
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

int Document::lineCount() const {
  if (length_ == 0)
    return 0;
  // Example: "a\nb" has 2 lines, "a\n" only 1.
  return text_.breaks() + (text_.endsWithBreak() ? 0 : 1);
}

std::string_view Document::line(int index) const {
  if (index < 0 || index >= lineCount())
    return {};
  return text_.line(index);
}

int Document::shownLineCount() const {
  // Unlike lineCount, "a\n" gives 2 and an empty text gives 1.
  return text_.breaks() + 1;
}

int Document::lineOfPoint(int point) const {
  return text_.lineAt(text_.atPoint(point).byte);
}

int Document::lineStartPoint(int index) const {
  return text_.lineStart(index).point;
}

int Document::longestLine() const {
  return text_.longestLine();
}

bool Document::isConsistent() const {
  if (!text_.isConsistent() || length_ != text_.end().point)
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
