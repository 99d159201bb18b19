// A formatted text: plain UTF-8 text with '\n' line breaks, and runs of
// character formatting covering it. Positions count code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vcl::richtext {

struct CharFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::string fontName;     // empty: the editor's own font
  double size = 0;          // points; 0: the editor's own size
  std::uint32_t color = 0;  // 0xRRGGBB; 0 also stands for the automatic colour

  bool operator==(const CharFormat&) const = default;
};

struct Run {
  int start = 0;   // code points
  int length = 0;  // code points, > 0
  CharFormat format;

  bool operator==(const Run&) const = default;
};

class Document {
 public:
  Document() = default;
  // Plain text (its breaks already '\n') in one format.
  explicit Document(std::string text, CharFormat format = {});

  const std::string& text() const { return text_; }
  const std::vector<Run>& runs() const { return runs_; }
  int length() const { return length_; }

  // Appends text in a format, merging with the last run when equal.
  void append(std::string_view utf8, const CharFormat& format);
  void appendCodePoint(char32_t cp, const CharFormat& format);

  // Replaces `count` code points at `start` (both clamped) by `utf8`, which
  // takes the format of the character before it (or after it at the start).
  void replace(int start, int count, std::string_view utf8);
  std::string slice(int start, int count) const;

  // Lines: no empty last line after a final break.
  int lineCount() const;
  std::string_view line(int index) const;

  bool isConsistent() const;

 private:
  void addRun(int length, const CharFormat& format);
  void mergeRuns();
  void buildLineIndex() const;

  std::string text_;
  std::vector<Run> runs_;
  int length_ = 0;
  mutable std::vector<std::size_t> lineStarts_;  // byte offsets, built on demand
  mutable bool lineIndexValid_ = false;
};

}  // namespace vcl::richtext
