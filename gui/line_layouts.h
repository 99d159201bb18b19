// The laid-out lines of a text view that does not wrap. A line is laid out
// by QTextLayout; a long one in pieces of a few thousand characters, cut
// where a character starts a new cluster, so that a line costs what is shown
// of it, not its length. A piece never shown has a width estimated from its
// length; one shown keeps its measured width until its own text changes, so
// that what is on screen stays in place while the rest of the line is
// measured as it comes into view. Runs of formatting show in the weight,
// slant, underline and colour they give (one height for every line).
#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "components/richtext/document.h"

namespace gui {

class LineLayouts {
 public:
  // Lines longer than this many bytes are laid out in pieces.
  static constexpr std::size_t kLongLineBytes = 16 * 1024;

  struct Piece {
    std::size_t byte = 0;  // where it starts in the line
    std::size_t bytes = 0;
    int unit = 0;  // UTF-16 units before it in the line
    int units = 0;
    qreal width = 0;
    bool measured = false;
  };

  LineLayouts(const vcl::richtext::Document& doc, QPaintDevice* device);

  void setLook(const QFont& font, qreal tabStop);
  // The text changed anywhere: everything is laid out anew.
  void forget();
  // One line's text changed without a break added or removed: `removed`
  // UTF-16 units at `unit` replaced by `inserted` units. The other pieces
  // keep their widths.
  void edited(int line, int unit, int removed, int inserted);
  // An input method's text being composed at `unit` of `line` ("" for none).
  void setPreedit(int line, int unit, const QString& text);

  int pieceCount(int line);
  const Piece& piece(int line, int index);
  // The piece that holds `unit`; a unit at a piece's end is the next
  // piece's, the line's end the last piece's.
  int pieceAt(int line, int unit);
  // The piece at `distance` from the line's start edge (the left edge of a
  // left-to-right line, the right edge of a right-to-left one), and how far
  // from that edge a piece starts.
  int pieceAtDistance(int line, qreal distance);
  qreal distanceOf(int line, int index);
  // The line's width: measured pieces and estimated ones.
  qreal width(int line);
  bool rightToLeft(int line);
  // The piece laid out (and so measured), its text as a view shows it.
  const QTextLayout& layout(int line, int index);

  // Characters laid out and kept now, for tests that check that a long line
  // costs what is shown of it.
  std::size_t laidOutUnits() const;

 private:
  struct Line {
    std::vector<Piece> pieces;
    std::vector<qreal> distances;  // of each piece, and the width after the last
    bool distancesValid = false;
    bool rightToLeft = false;
  };

  Line& lineAt(int line);
  void buildPieces(int line, Line& out);
  const std::vector<qreal>& distances(Line& l);
  void dropLayouts(int line);
  std::unique_ptr<QTextLayout> makeLayout(int line, const Line& l, int index) const;
  QList<QTextLayout::FormatRange> formatsOf(int line, const Piece& p) const;

  const vcl::richtext::Document& doc_;
  QPaintDevice* device_;
  QFont font_;
  qreal tabStop_ = 80;
  qreal averageAdvance_ = 0;  // of the font, for pieces never measured
  std::unordered_map<int, Line> lines_;
  std::unordered_map<std::uint64_t, std::unique_ptr<QTextLayout>> layouts_;
  int preeditLine_ = -1;
  int preeditUnit_ = 0;
  QString preedit_;
};

}  // namespace gui
