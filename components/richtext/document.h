// A formatted text: plain UTF-8 text with '\n' line breaks, held packed in
// blocks (TextBlocks), and runs of character formatting covering it.
// Positions count code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "components/richtext/text_blocks.h"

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

  // The whole text in one string: a copy, for small texts and tests; a view
  // reads lines and slices.
  std::string text() const { return text_.slice(0, bytes()); }
  std::size_t bytes() const { return text_.end().byte; }
  // The text's bytes in pieces, in order (the save's walk).
  void forEachPiece(const std::function<void(std::string_view)>& take) const {
    text_.forEachPiece(0, bytes(), take);
  }
  const TextBlocks& blocks() const { return text_; }
  const std::vector<Run>& runs() const { return runs_; }
  int length() const { return length_; }

  // Appends text in a format, merging with the last run when equal.
  void append(std::string_view utf8, const CharFormat& format);
  void appendCodePoint(char32_t cp, const CharFormat& format);

  // Replaces `count` code points at `start` (both clamped) by `utf8`, which
  // takes the format of the character before it (or after it at the start).
  // The work is that of the inserted text, the blocks at both ends of the
  // replaced text, the runs it touches and a shift of the positions after it,
  // never a pass over the whole text.
  void replace(int start, int count, std::string_view utf8);
  // The same with a formatted text, which keeps its own runs.
  void replace(int start, int count, const Document& piece);
  std::string slice(int start, int count) const;
  // `count` code points from `start` with their formatting.
  Document excerpt(int start, int count) const;

  bool endsWithBreak() const { return text_.endsWithBreak(); }
  // Lines: no empty last line after a final break.
  int lineCount() const;
  // Valid until the text changes or other lines are read.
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

  // Also checks the blocks and their counts against the text.
  bool isConsistent() const;

 private:
  void addRun(int length, const CharFormat& format);
  // The runs of `inserted` code points put in place of `count` at `start`:
  // those of `pieceRuns` when given, else one in the neighbour's format.
  void replaceRuns(int start, int count, int inserted, const std::vector<Run>* pieceRuns = nullptr);
  void replaceText(int start, int count, std::string_view utf8, const Document* piece);

  TextBlocks text_;
  std::vector<Run> runs_;
  int length_ = 0;
};

}  // namespace vcl::richtext
