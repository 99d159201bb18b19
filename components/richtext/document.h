// A formatted text: plain UTF-8 text with '\n' line breaks, and runs of
// character formatting covering it. Positions count code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vcl::richtext {

// A picture inside the text (an RTF \pict), standing as one U+FFFC: its
// data as the file holds it and the size it is shown at, in pixels (0: the
// picture's own size).
struct EmbeddedPicture {
  enum class Kind { Png, Jpeg, Other };
  Kind kind = Kind::Other;
  std::string data;
  int width = 0;
  int height = 0;
};

struct CharFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::string fontName;     // empty: the editor's own font
  double size = 0;          // points; 0: the editor's own size
  std::uint32_t color = 0;  // 0xRRGGBB; 0 also stands for the automatic colour
  // Set on the one character that stands for a picture; typed text never
  // takes it from its neighbour.
  std::shared_ptr<const EmbeddedPicture> picture;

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
  // The work is that of the replaced and inserted text, the runs it touches
  // and a shift of the positions after it, never a pass over the whole text.
  void replace(int start, int count, std::string_view utf8);
  // The same with a formatted text, which keeps its own runs.
  void replace(int start, int count, const Document& piece);
  std::string slice(int start, int count) const;
  // `count` code points from `start` with their formatting.
  Document excerpt(int start, int count) const;

  // Lines: no empty last line after a final break.
  int lineCount() const;
  std::string_view line(int index) const;
  // Lines as a view shows them: one more than the breaks, so that a final
  // break has its empty line after it (an empty text shows one line).
  int shownLineCount() const;
  // The shown line holding code point `point`, and the code point a shown
  // line starts at; both clamped.
  int lineOfPoint(int point) const;
  int lineStartPoint(int index) const;
  // The shown line with the most bytes (the first of them).
  int longestLine() const;

  // Positions in UTF-16 units, as views that hold UTF-16 count them: the units
  // before code point `point`, and the code points before unit `units` (a unit
  // inside a surrogate pair counts the pair as after it). Both clamped.
  int utf16Offset(int point) const;
  int pointAtUtf16(int units) const;

  // Also checks the line and position indexes against the text.
  bool isConsistent() const;

 private:
  // A code point boundary with its offset counted three ways; the position
  // index keeps one every few KiB so that a lookup reads at most that much.
  struct Mark {
    std::size_t byte = 0;
    int point = 0;
    int unit = 0;
  };

  void addRun(int length, const CharFormat& format);
  // The runs of `inserted` code points put in place of `count` at `start`:
  // those of `pieceRuns` when given, else one in the neighbour's format.
  void replaceRuns(int start, int count, int inserted, const std::vector<Run>* pieceRuns = nullptr);
  void replaceText(int start, int count, std::string_view utf8, const std::vector<Run>* pieceRuns);
  void replaceLineStarts(std::size_t b0, std::size_t b1, std::string_view utf8);
  void replaceMarks(std::size_t b0, std::size_t b1, const Mark& shift);
  void buildLineIndex() const;
  void buildMarks() const;
  std::vector<Mark> marksFrom(Mark from, std::size_t end) const;
  Mark stepOver(Mark m) const;
  Mark markAtPoint(int point) const;
  Mark markAtByte(std::size_t byte) const;

  std::string text_;
  std::vector<Run> runs_;
  int length_ = 0;
  // Byte offsets of the line starts: 0, then one after every break (also
  // after a final one). Built on demand, then kept up to date by replace().
  mutable std::vector<std::size_t> lineStarts_;
  mutable bool lineIndexValid_ = false;
  mutable std::vector<Mark> marks_;  // first at 0; built on demand, kept like lines
  mutable bool marksValid_ = false;
};

}  // namespace vcl::richtext
