#include "gui/line_layouts.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>
#include <climits>
#include <string_view>

#include "gui/shown_text.h"

namespace gui {

namespace {

// A long line's pieces are about this long, and are cut again past four times it.
constexpr std::size_t kPieceBytes = 4 * 1024;
// How far past its nominal end a piece looks for a better place to end.
constexpr std::size_t kCutWindow = 256;
// Laid-out pieces kept, and lines whose pieces are kept; past these the view
// was scrolled far, and what is not on screen is dropped.
constexpr std::size_t kMaxLayouts = 512;
constexpr std::size_t kMaxLines = 4096;

bool isContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// UTF-16 units of UTF-8 text, as the model counts them.
int unitsOf(std::string_view text) {
  int units = 0;
  for (const char c : text) {
    if (!isContinuation(c))
      units += static_cast<unsigned char>(c) >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Where a piece that should end near `end` ends: before a space, or else
// before any ASCII character (each starts a cluster of its own), or else
// before the next character.
std::size_t cutAt(std::string_view text, std::size_t end) {
  if (end >= text.size())
    return text.size();
  const std::size_t limit = std::min(end + kCutWindow, text.size());
  std::size_t ascii = std::string_view::npos;
  for (std::size_t b = end; b < limit; ++b) {
    const auto c = static_cast<unsigned char>(text[b]);
    if (c == ' ')
      return b;
    if (c < 0x80 && ascii == std::string_view::npos)
      ascii = b;
  }
  if (ascii != std::string_view::npos)
    return ascii;
  while (end < text.size() && isContinuation(text[end]))
    ++end;
  return end;
}

// The look of a run that keeps the line's height: weight, slant, underline
// and colour, not the font's family or size.
QTextCharFormat lookOf(const vcl::richtext::CharFormat& f) {
  QTextCharFormat out;
  if (f.bold)
    out.setFontWeight(QFont::Bold);
  if (f.italic)
    out.setFontItalic(true);
  if (f.underline)
    out.setFontUnderline(true);
  if (f.color != 0)
    out.setForeground(QColor::fromRgb(f.color));
  return out;
}

std::uint64_t keyOf(int line, int index) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(line)) << 32) |
         static_cast<std::uint32_t>(index);
}

}  // namespace

LineLayouts::LineLayouts(const vcl::richtext::Document& doc, QPaintDevice* device)
    : doc_(doc), device_(device) {}

void LineLayouts::setLook(const QFont& font, qreal tabStop) {
  font_ = font;
  tabStop_ = tabStop;
  averageAdvance_ = QFontMetricsF(font_, device_).averageCharWidth();
  forget();
}

void LineLayouts::forget() {
  lines_.clear();
  layouts_.clear();
}

void LineLayouts::dropLayouts(int line) {
  std::erase_if(layouts_, [line](const auto& entry) {
    return static_cast<std::uint32_t>(entry.first >> 32) == static_cast<std::uint32_t>(line);
  });
}

void LineLayouts::buildPieces(int line, Line& out) {
  const std::string_view text = doc_.line(line);
  out.pieces.clear();
  if (text.size() <= kLongLineBytes) {
    out.pieces.push_back(Piece{0, text.size(), 0, unitsOf(text)});
  } else {
    int unit = 0;
    for (std::size_t byte = 0; byte < text.size();) {
      const std::size_t end = cutAt(text, byte + kPieceBytes);
      const int units = unitsOf(text.substr(byte, end - byte));
      out.pieces.push_back(Piece{byte, end - byte, unit, units});
      unit += units;
      byte = end;
    }
  }
  const Piece& first = out.pieces.front();
  out.rightToLeft = shownText(text.substr(first.byte, first.bytes)).isRightToLeft();
  out.distancesValid = false;
}

LineLayouts::Line& LineLayouts::lineAt(int line) {
  auto found = lines_.find(line);
  if (found != lines_.end())
    return found->second;
  if (lines_.size() >= kMaxLines) {
    // Short lines are laid out again at little cost; long ones keep their widths.
    std::erase_if(lines_, [](const auto& entry) { return entry.second.pieces.size() <= 1; });
  }
  Line& l = lines_[line];
  buildPieces(line, l);
  return l;
}

const std::vector<qreal>& LineLayouts::distances(Line& l) {
  if (!l.distancesValid) {
    // A piece never measured is as wide as its length in the font's average
    // character: a figure that measuring other pieces leaves alone.
    l.distances.assign(1, 0);
    for (const Piece& p : l.pieces)
      l.distances.push_back(l.distances.back() +
                            (p.measured ? p.width : p.units * averageAdvance_));
    l.distancesValid = true;
  }
  return l.distances;
}

int LineLayouts::pieceCount(int line) {
  return static_cast<int>(lineAt(line).pieces.size());
}

const LineLayouts::Piece& LineLayouts::piece(int line, int index) {
  Line& l = lineAt(line);
  return l.pieces[static_cast<std::size_t>(std::clamp(index, 0, pieceCount(line) - 1))];
}

int LineLayouts::pieceAt(int line, int unit) {
  const Line& l = lineAt(line);
  const auto after = std::upper_bound(l.pieces.begin(), l.pieces.end(), unit,
                                      [](int u, const Piece& p) { return u < p.unit; });
  return std::max(0, static_cast<int>(after - l.pieces.begin()) - 1);
}

int LineLayouts::pieceAtDistance(int line, qreal distance) {
  Line& l = lineAt(line);
  const std::vector<qreal>& d = distances(l);
  const auto after = std::upper_bound(d.begin(), d.end() - 1, distance);
  return std::clamp(static_cast<int>(after - d.begin()) - 1, 0,
                    static_cast<int>(l.pieces.size()) - 1);
}

qreal LineLayouts::distanceOf(int line, int index) {
  Line& l = lineAt(line);
  return distances(l)[static_cast<std::size_t>(std::clamp(index, 0, pieceCount(line)))];
}

qreal LineLayouts::width(int line) {
  Line& l = lineAt(line);
  return distances(l).back();
}

bool LineLayouts::rightToLeft(int line) {
  return lineAt(line).rightToLeft;
}

std::unique_ptr<QTextLayout> LineLayouts::makeLayout(int line, const Line& l, int index) const {
  const Piece& p = l.pieces[static_cast<std::size_t>(index)];
  auto layout = std::make_unique<QTextLayout>(shownText(doc_.line(line).substr(p.byte, p.bytes)),
                                              font_, device_);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabStopDistance(tabStop_);
  // Laid out from its own left edge; the view places the line.
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setTextDirection(l.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  layout->setFormats(formatsOf(line, p));
  if (line == preeditLine_ && !preedit_.isEmpty() && preeditUnit_ >= p.unit &&
      preeditUnit_ <= p.unit + p.units)
    layout->setPreeditArea(preeditUnit_ - p.unit, preedit_);
  layout->beginLayout();
  QTextLine textLine = layout->createLine();
  textLine.setLeadingIncluded(true);
  textLine.setLineWidth(qreal(INT_MAX) / 4);
  textLine.setPosition(QPointF(0, 0));
  layout->endLayout();
  return layout;
}

// The runs of formatting over a piece, in its UTF-16 units: one walk over the
// piece's characters, whatever the number of runs.
QList<QTextLayout::FormatRange> LineLayouts::formatsOf(int line, const Piece& p) const {
  QList<QTextLayout::FormatRange> out;
  const auto& runs = doc_.runs();
  if (runs.size() <= 1 && (runs.empty() || lookOf(runs.front().format) == QTextCharFormat()))
    return out;
  int point = doc_.pointAtUtf16(doc_.utf16Offset(doc_.lineStartPoint(line)) + p.unit);
  auto run = std::upper_bound(runs.begin(), runs.end(), point,
                              [](int at, const vcl::richtext::Run& r) { return at < r.start; });
  if (run != runs.begin())
    --run;
  const std::string_view text = doc_.line(line).substr(p.byte, p.bytes);
  int unit = 0;
  int runUnit = 0;
  for (std::size_t b = 0; b <= text.size(); ++b) {
    if (b < text.size() && isContinuation(text[b]))
      continue;
    if (run != runs.end() && (b == text.size() || point >= run->start + run->length)) {
      const QTextCharFormat look = lookOf(run->format);
      if (unit > runUnit && look != QTextCharFormat())
        out.append({runUnit, unit - runUnit, look});
      runUnit = unit;
      ++run;
    }
    if (b < text.size()) {
      unit += static_cast<unsigned char>(text[b]) >= 0xF0 ? 2 : 1;
      ++point;
    }
  }
  return out;
}

const QTextLayout& LineLayouts::layout(int line, int index) {
  Line& l = lineAt(line);
  index = std::clamp(index, 0, static_cast<int>(l.pieces.size()) - 1);
  const std::uint64_t key = keyOf(line, index);
  if (auto found = layouts_.find(key); found != layouts_.end())
    return *found->second;
  if (layouts_.size() >= kMaxLayouts)
    layouts_.clear();
  auto& slot = layouts_[key];
  slot = makeLayout(line, l, index);
  Piece& p = l.pieces[static_cast<std::size_t>(index)];
  const qreal width = slot->lineAt(0).naturalTextWidth();
  if (!p.measured || p.width != width) {
    p.width = width;
    p.measured = true;
    l.distancesValid = false;
  }
  return *slot;
}

void LineLayouts::edited(int line, int unit, int removed, int inserted) {
  const auto found = lines_.find(line);
  if (found == lines_.end()) {
    dropLayouts(line);
    return;
  }
  Line& l = found->second;
  const int index = pieceAt(line, unit);
  Piece& p = l.pieces[static_cast<std::size_t>(index)];
  const int units = p.units + inserted - removed;
  // The piece's new end, found by its units from its start.
  const std::string_view text = doc_.line(line);
  std::size_t end = p.byte;
  for (int counted = 0; end < text.size() && counted < units; ++end) {
    if (!isContinuation(text[end]))
      counted += static_cast<unsigned char>(text[end]) >= 0xF0 ? 2 : 1;
  }
  while (end < text.size() && isContinuation(text[end]))
    ++end;
  const std::size_t bytes = end - std::min(end, p.byte);
  const bool single = l.pieces.size() == 1;
  if (unit + removed > p.unit + p.units || units <= 0 || bytes > 4 * kPieceBytes ||
      (single && text.size() > kLongLineBytes) || (single && bytes != text.size())) {
    // Beyond one piece, or a piece grown too long or gone: the line anew.
    lines_.erase(found);
    dropLayouts(line);
    return;
  }
  const std::size_t oldBytes = p.bytes;
  p.bytes = bytes;
  p.units = units;
  p.measured = false;
  for (std::size_t i = static_cast<std::size_t>(index) + 1; i < l.pieces.size(); ++i) {
    l.pieces[i].byte += bytes - oldBytes;  // wraps around as intended when shrinking
    l.pieces[i].unit += inserted - removed;
  }
  if (index == 0) {
    l.rightToLeft = shownText(text.substr(p.byte, p.bytes)).isRightToLeft();
    dropLayouts(line);  // every piece takes the line's direction
  } else {
    layouts_.erase(keyOf(line, index));
  }
  l.distancesValid = false;
}

void LineLayouts::setPreedit(int line, int unit, const QString& text) {
  if (preeditLine_ >= 0)
    dropLayouts(preeditLine_);
  preeditLine_ = text.isEmpty() ? -1 : line;
  preeditUnit_ = unit;
  preedit_ = text;
  if (preeditLine_ >= 0)
    dropLayouts(preeditLine_);
}

std::size_t LineLayouts::laidOutUnits() const {
  std::size_t units = 0;
  for (const auto& [key, layout] : layouts_)
    units += static_cast<std::size_t>(layout->text().size());
  return units;
}

}  // namespace gui
