/*
 * Holds a large text as LZ4-packed blocks of whole lines, with a prefix table (`starts_`, one
 * entry more than `blocks_`) of running byte, code point, UTF-16 unit and line counts for lookups
 * by any of them. Appended text waits in `tail_` and is cut into blocks by seal(), which every
 * query calls first. Reads go through a four-entry cache of unpacked blocks, each carrying a
 * line-start index and position marks. An edit confined to one block rewrites the cached text and
 * marks it edited, and it is packed again when evicted or flushed. Any other edit rebuilds the
 * blocks it touches through a temporary TextBlocks and splices them in.
 */
#include "components/richtext/text_blocks.h"

#include <lz4.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "components/richtext/text_codec.h"

namespace vcl::richtext {

// LZ4 rather than zlib: on a 57 MB log LZ4 packs in 0.18 s and unpacks in
// 0.09 s to a quarter of the size; zlib's fastest level packs to a sixth but
// takes 0.5 s and 0.24 s, and every key typed packs a block again.
std::string packBytes(std::string_view bytes) {
  // The worst-case packed size, so one call always has room.
  const int bound = LZ4_compressBound(static_cast<int>(bytes.size()));
  const std::unique_ptr<char[]> room(new char[static_cast<std::size_t>(bound)]);
  const int packed =
      LZ4_compress_default(bytes.data(), room.get(), static_cast<int>(bytes.size()), bound);
  // LZ4 reports failure as 0, and the packed text is never empty, so no real result is lost here.
  if (packed <= 0)
    throw std::runtime_error("LZ4_compress_default");
  // Exactly its size: the room LZ4 asks for while packing is not kept.
  return std::string(room.get(), static_cast<std::size_t>(packed));
}

// `out` is first sized to the expected length. Any result other than exactly `size` bytes throws,
// so a corrupt or wrongly sized block is never taken as text.
void unpackBytes(std::string_view packed, std::size_t size, std::string& out) {
  out.resize(size);
  const int got = LZ4_decompress_safe(packed.data(), out.data(), static_cast<int>(packed.size()),
                                      static_cast<int>(size));
  if (got < 0 || static_cast<std::size_t>(got) != size)
    throw std::runtime_error("LZ4_decompress_safe");
}

namespace {

// Blocks kept unpacked: the lines on screen, the caret's, and what a
// selection or a screen reader reads meanwhile.
constexpr std::size_t kCachedBlocks = 4;
// A position mark every this many bytes of an unpacked block keeps a lookup
// short.
constexpr std::size_t kMarkSpacing = 4096;

bool isContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A lead byte of 0xF0 or above starts a four-byte sequence beyond U+FFFF, which is a surrogate
// pair in UTF-16.
int unitsOf(char lead) {
  return static_cast<unsigned char>(lead) >= 0xF0 ? 2 : 1;
}

// Advances over one code point: the lead byte and its continuation bytes. Requires `m.byte` to be
// inside `text`.
TextBlocks::Position stepOver(std::string_view text, TextBlocks::Position m) {
  m.unit += unitsOf(text[m.byte]);
  ++m.point;
  ++m.byte;
  while (m.byte < text.size() && isContinuation(text[m.byte]))
    ++m.byte;
  return m;
}

// The length of the next block to cut from the front of `pending`, or 0 to
// wait for more text: whole lines up to the block size, or one longer line;
// at the end (`final`) whatever is left.
std::size_t nextCut(std::string_view pending, std::size_t blockBytes, bool final) {
  // For example, with a 64 KiB block size and 100 KiB pending whose last break in the first 64 KiB
  // is at offset 60000, the cut is 60001 bytes. With no break in the first 64 KiB, the whole first
  // line is cut. A line with no break yet waits for more text.
  if (pending.size() >= blockBytes) {
    // Searching back from blockBytes - 1 keeps the cut, break included, within blockBytes bytes.
    if (const std::size_t nl = pending.rfind('\n', blockBytes - 1); nl != std::string_view::npos)
      return nl + 1;
    if (const std::size_t nl = pending.find('\n'); nl != std::string_view::npos)
      return nl + 1;
  }
  return final ? pending.size() : 0;
}

}  // namespace

// other's edited cache entries are packed first so the copied blocks hold them; the cache itself
// is not copied.
TextBlocks::TextBlocks(const TextBlocks& other) : blockBytes_(other.blockBytes_) {
  other.flush();
  blocks_ = other.blocks_;
  starts_ = other.starts_;
  tail_ = other.tail_;
}

TextBlocks& TextBlocks::operator=(const TextBlocks& other) {
  if (this != &other) {
    other.flush();
    blockBytes_ = other.blockBytes_;
    blocks_ = other.blocks_;
    starts_ = other.starts_;
    tail_ = other.tail_;
    // Cache entries refer to the old blocks by index, so they must go.
    cache_.clear();
  }
  return *this;
}

TextBlocks::Block TextBlocks::measure(std::string_view text) {
  Block b;
  b.bytes = text.size();
  const TextCounts counts = countText(text);
  b.points = counts.points;
  b.units = counts.units;
  for (std::size_t pos = 0;;) {
    const std::size_t nl = text.find('\n', pos);
    const std::size_t len = (nl == std::string_view::npos ? text.size() : nl) - pos;
    if (len > b.longest) {
      b.longest = len;
      b.longestAt = b.breaks;
    }
    if (nl == std::string_view::npos)
      break;
    ++b.breaks;
    pos = nl + 1;
    // Stops before the empty line after a final break, which belongs to the next block or to the
    // text's end.
    if (pos == text.size())
      break;
  }
  b.endsWithBreak = !text.empty() && text.back() == '\n';
  return b;
}

// The new end entry is the previous end plus this block's counts, which keeps `starts_` one longer
// than `blocks_`.
void TextBlocks::pushBlock(std::string_view text) const {
  Block b = measure(text);
  b.packed = packBytes(text);
  const Start& s = starts_.back();
  starts_.push_back(
      Start{s.byte + b.bytes, s.point + b.points, s.unit + b.units, s.line + b.breaks});
  blocks_.push_back(std::move(b));
}

void TextBlocks::cutTail(bool final) const {
  std::size_t at = 0;
  while (at < tail_.size()) {
    const std::size_t n = nextCut(std::string_view(tail_).substr(at), blockBytes_, final);
    if (n == 0)
      break;
    pushBlock(std::string_view(tail_).substr(at, n));
    at += n;
  }
  // Erasing once after all cuts avoids moving the remaining tail at every block.
  tail_.erase(0, at);
}

void TextBlocks::seal() const {
  if (!tail_.empty()) {
    cutTail(true);
    std::string().swap(tail_);  // a long line's room is not kept
  }
}

// The last block is unpacked back into the tail so that new text joins its unfinished line. It is
// flushed first so cached edits are not lost, and the cache is cleared because the block's index
// is gone.
void TextBlocks::reopen() {
  // Text appended after a last line that has no break yet goes on that line,
  // which must stay in one block.
  if (!tail_.empty() || blocks_.empty() || blocks_.back().endsWithBreak)
    return;
  flush();
  unpackBytes(blocks_.back().packed, blocks_.back().bytes, tail_);
  blocks_.pop_back();
  starts_.pop_back();
  cache_.clear();
}

void TextBlocks::append(std::string_view utf8) {
  if (utf8.empty())
    return;
  reopen();
  tail_.append(utf8);
  // Blocks are cut at breaks only: without a new one there is nothing to cut.
  if (utf8.find('\n') != std::string_view::npos)
    cutTail(false);
}

// With `end` clamped to the text end, a range inside one block is served from the cache. A longer
// range reads each block through `scratch`, so each piece is valid only during its call to `take`.
void TextBlocks::forEachPiece(std::size_t begin, std::size_t end,
                              const std::function<void(std::string_view)>& take) const {
  seal();
  end = std::min(end, starts_.back().byte);
  if (blocks_.empty() || begin >= end)
    return;
  std::size_t b = blockOf(&Start::byte, begin);
  if (end <= starts_[b + 1].byte) {
    // Within one block: read through the blocks kept unpacked.
    take(std::string_view(unpacked(b).text).substr(begin - starts_[b].byte, end - begin));
    return;
  }
  std::string scratch;
  for (; b < blocks_.size() && starts_[b].byte < end; ++b) {
    const std::string_view text = blockText(b, scratch);
    const std::size_t from = std::max(begin, starts_[b].byte) - starts_[b].byte;
    const std::size_t to = std::min(end, starts_[b + 1].byte) - starts_[b].byte;
    take(text.substr(from, to - from));
  }
}

std::string TextBlocks::slice(std::size_t begin, std::size_t end) const {
  std::string out;
  forEachPiece(begin, end, [&](std::string_view piece) { out.append(piece); });
  return out;
}

void TextBlocks::appendRange(const TextBlocks& from, std::size_t begin, std::size_t end) {
  from.forEachPiece(begin, end, [&](std::string_view piece) { append(piece); });
}

void TextBlocks::replace(std::size_t begin, std::size_t end, std::string_view utf8) {
  if (!editInPlace(begin, end, utf8))
    replaceWith(begin, end, [utf8](TextBlocks& mid) { mid.append(utf8); });
}

// Refused when the range reaches past its block, or reaches a non-last block's end, where it would
// remove that block's final break. Also refused when the result is empty, or larger than twice the
// block size with more than one break, since only a single line may grow that large. For example,
// a 130 KiB result with 3 breaks goes to replaceWith and is cut again.
bool TextBlocks::editInPlace(std::size_t begin, std::size_t end, std::string_view utf8) {
  // Within one block that keeps its last break and stays of a size: typing.
  seal();
  if (blocks_.empty())
    return false;
  const std::size_t b = blockOf(&Start::byte, begin);
  const bool last = b + 1 == blocks_.size();
  if (end > starts_[b + 1].byte || (!last && end == starts_[b + 1].byte))
    return false;
  // Edits act on the cached copy; the packed bytes stay stale until flushed.
  Unpacked& u = unpacked(b);
  const std::size_t at = begin - starts_[b].byte;
  const std::size_t size = u.text.size() - (end - begin) + utf8.size();
  const auto removedBreaks =
      std::count(u.text.begin() + static_cast<std::ptrdiff_t>(at),
                 u.text.begin() + static_cast<std::ptrdiff_t>(at + end - begin), '\n');
  const auto breaks =
      blocks_[b].breaks - removedBreaks + std::count(utf8.begin(), utf8.end(), '\n');
  if (size == 0 || (size > 2 * blockBytes_ && breaks > 1))
    return false;
  u.text.replace(at, end - begin, utf8);
  // measure leaves `packed` empty; the `edited` flag is what later restores it.
  blocks_[b] = measure(u.text);  // packed once it leaves the cache
  index(u);
  u.edited = true;
  // Only the starts after this block change.
  recountFrom(b);
  return true;
}

void TextBlocks::replace(std::size_t begin, std::size_t end, const TextBlocks& piece) {
  replaceWith(begin, end,
              [&piece](TextBlocks& mid) { mid.appendRange(piece, 0, piece.end().byte); });
}

// For example, with `begin` in block 2 and `end` in block 5, blocks 2 to 5 are replaced by the
// blocks of `mid`: the text of block 2 before `begin`, the filled text, then the text of block 5
// after `end`.
void TextBlocks::replaceWith(std::size_t begin, std::size_t end,
                             const std::function<void(TextBlocks&)>& fill) {
  seal();
  TextBlocks mid(blockBytes_);
  std::size_t b0 = 0;
  std::size_t b1 = 0;
  if (!blocks_.empty()) {
    // The blocks at both ends, unpacked: the text before the edit in the
    // first, after it in the last; the blocks between go whole.
    b0 = blockOf(&Start::byte, begin);
    b1 = blockOf(&Start::byte, end) + 1;
    // Edited entries outside [b0, b1) are packed so they survive the cache clear. Those inside are
    // read from the cache by blockText.
    flush(b0, b1);  // the cache is emptied below
    std::string scratch;
    mid.append(blockText(b0, scratch).substr(0, begin - starts_[b0].byte));
    fill(mid);
    mid.append(blockText(b1 - 1, scratch).substr(end - starts_[b1 - 1].byte));
  } else {
    fill(mid);
  }
  // Cuts mid's remaining tail so all its text is in `mid.blocks_` before the splice.
  mid.seal();
  const auto at = blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b0),
                                blocks_.begin() + static_cast<std::ptrdiff_t>(b1));
  blocks_.insert(at, std::make_move_iterator(mid.blocks_.begin()),
                 std::make_move_iterator(mid.blocks_.end()));
  // Block indices from b0 on have shifted, so the starts and every cache entry are redone.
  recountFrom(b0);
  cache_.clear();
}

// Keeps the starts up to and including `block`'s own start, then rebuilds the rest from block
// counts; the cost grows with the blocks after `block`.
void TextBlocks::recountFrom(std::size_t block) {
  starts_.resize(block + 1);
  for (std::size_t i = block; i < blocks_.size(); ++i) {
    const Block& b = blocks_[i];
    const Start& s = starts_.back();
    starts_.push_back(
        Start{s.byte + b.bytes, s.point + b.points, s.unit + b.units, s.line + b.breaks});
  }
}

// The search leaves out the end entry, so the text's end maps to the last block. For example, with
// byte starts 0, 100 and an end of 250, 100 and 250 give block 1, and 99 gives block 0. Callers
// check for no blocks first.
template <typename T>
std::size_t TextBlocks::blockOf(T Start::*key, T value) const {
  // The last block starting at or before `value`; the end lies in the last.
  const auto last = starts_.begin() + static_cast<std::ptrdiff_t>(blocks_.size());
  const auto after = std::upper_bound(starts_.begin(), last, value,
                                      [key](T v, const Start& s) { return v < s.*key; });
  return after == starts_.begin() ? 0 : static_cast<std::size_t>(after - starts_.begin()) - 1;
}

// A least-recently-used cache keyed by the `reads_` counter. On a miss it takes a free slot or
// evicts the oldest entry, packing that entry first if it was edited. A returned entry may be
// reused by a later call.
TextBlocks::Unpacked& TextBlocks::unpacked(std::size_t block) const {
  ++reads_;
  for (Unpacked& u : cache_) {
    if (u.block == block) {
      u.used = reads_;
      return u;
    }
  }
  Unpacked* u = nullptr;
  if (cache_.size() < kCachedBlocks) {
    u = &cache_.emplace_back();
  } else {
    u = &*std::min_element(cache_.begin(), cache_.end(),
                           [](const Unpacked& a, const Unpacked& b) { return a.used < b.used; });
    if (u->edited)
      blocks_[u->block].packed = packBytes(u->text);
  }
  u->block = block;
  u->used = reads_;
  u->edited = false;
  unpackBytes(blocks_[block].packed, blocks_[block].bytes, u->text);
  index(*u);
  return *u;
}

// `lines` holds each line's start offset, with none for the empty line after a final break.
// `marks` holds a position about every 4 KiB, moved forward to a code point boundary; a 10000-byte
// ASCII block gets marks at 0, 4096 and 8192.
void TextBlocks::index(Unpacked& u) {
  const std::string_view text = u.text;
  u.lines.assign(1, 0);
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos && nl + 1 < text.size();
       nl = text.find('\n', nl + 1))
    u.lines.push_back(static_cast<std::uint32_t>(nl + 1));
  u.marks.assign(1, Position{});
  for (Position m; m.byte < text.size();) {
    std::size_t stop = std::min(m.byte + kMarkSpacing, text.size());
    while (stop < text.size() && isContinuation(text[stop]))
      ++stop;
    const TextCounts counts = countText(text.substr(m.byte, stop - m.byte));
    m = Position{stop, m.point + counts.points, m.unit + counts.units};
    if (m.byte < text.size())
      u.marks.push_back(m);
  }
}

// With the default empty range, every edited entry is packed; entries inside [keepFrom, keepTo)
// stay edited.
void TextBlocks::flush(std::size_t keepFrom, std::size_t keepTo) const {
  for (Unpacked& u : cache_) {
    if (u.edited && (u.block < keepFrom || u.block >= keepTo)) {
      blocks_[u.block].packed = packBytes(u.text);
      u.edited = false;
    }
  }
}

// The cache comes first because it may hold edits not yet packed; otherwise the block is unpacked
// into `scratch`.
std::string_view TextBlocks::blockText(std::size_t block, std::string& scratch) const {
  for (const Unpacked& u : cache_) {
    if (u.block == block)
      return u.text;
  }
  unpackBytes(blocks_[block].packed, blocks_[block].bytes, scratch);
  return scratch;
}

namespace {

// The last code point boundary of `text` whose `key` is at most `value`, from
// the marks.
template <typename T>
TextBlocks::Position stepTo(std::string_view text, const std::vector<TextBlocks::Position>& marks,
                            T TextBlocks::Position::*key, T value) {
  // The nearest mark at or before `value`, then one code point at a time, so at most about 4 KiB
  // is stepped. A unit value inside a surrogate pair stops before the pair.
  auto it = std::upper_bound(marks.begin(), marks.end(), value,
                             [key](T v, const TextBlocks::Position& m) { return v < m.*key; });
  TextBlocks::Position m = it == marks.begin() ? marks.front() : *std::prev(it);
  while (m.byte < text.size()) {
    const TextBlocks::Position next = stepOver(text, m);
    if (next.*key > value)
      break;
    m = next;
  }
  return m;
}

}  // namespace

TextBlocks::Position TextBlocks::global(std::size_t block, Position local) const {
  const Start& s = starts_[block];
  return Position{s.byte + local.byte, s.point + local.point, s.unit + local.unit};
}

TextBlocks::Position TextBlocks::end() const {
  seal();
  const Start& s = starts_.back();
  return Position{s.byte, s.point, s.unit};
}

int TextBlocks::breaks() const {
  seal();
  return starts_.back().line;
}

bool TextBlocks::endsWithBreak() const {
  seal();
  return !blocks_.empty() && blocks_.back().endsWithBreak;
}

// The value is clamped to [0, text end], the block is found, and the offset within it is resolved
// through that block's marks.
template <typename T>
TextBlocks::Position TextBlocks::at(T Start::*start, T Position::*key, T value) const {
  seal();
  if (blocks_.empty())
    return {};
  value = std::clamp(value, T{0}, starts_.back().*start);
  const std::size_t b = blockOf(start, value);
  const Unpacked& u = unpacked(b);
  return global(b, stepTo(u.text, u.marks, key, value - starts_[b].*start));
}

TextBlocks::Position TextBlocks::atPoint(int point) const {
  return at(&Start::point, &Position::point, point);
}

TextBlocks::Position TextBlocks::atUnit(int units) const {
  return at(&Start::unit, &Position::unit, units);
}

TextBlocks::Position TextBlocks::atByte(std::size_t byte) const {
  return at(&Start::byte, &Position::byte, byte);
}

TextBlocks::Position TextBlocks::lineStart(int line) const {
  seal();
  if (blocks_.empty())
    return {};
  line = std::clamp(line, 0, starts_.back().line);
  const std::size_t b = blockOf(&Start::line, line);
  const Unpacked& u = unpacked(b);
  const auto k = static_cast<std::size_t>(line - starts_[b].line);
  if (k >= u.lines.size())
    return end();  // the empty line after a final break
  // atByte supplies the code point and unit counts of the line start.
  return atByte(starts_[b].byte + u.lines[k]);
}

// A byte at or past the end, or an empty text, gives the last line. Because lines[0] is 0, the
// upper_bound minus one is never negative.
int TextBlocks::lineAt(std::size_t byte) const {
  seal();
  if (blocks_.empty() || byte >= starts_.back().byte)
    return starts_.back().line;
  const std::size_t b = blockOf(&Start::byte, byte);
  const Unpacked& u = unpacked(b);
  const auto local = static_cast<std::uint32_t>(byte - starts_[b].byte);
  const auto k = std::upper_bound(u.lines.begin(), u.lines.end(), local) - u.lines.begin() - 1;
  return starts_[b].line + static_cast<int>(k);
}

// For example, a block "ab\ncd\n" has lines {0, 3}. Index 1 spans 3 to 6, less the final break,
// which is "cd". Index 2 gives an empty view.
std::string_view TextBlocks::line(int index) const {
  seal();
  if (blocks_.empty() || index < 0 || index > starts_.back().line)
    return {};
  const std::size_t b = blockOf(&Start::line, index);
  const Unpacked& u = unpacked(b);
  const auto k = static_cast<std::size_t>(index - starts_[b].line);
  if (k >= u.lines.size())
    return {};
  const std::size_t begin = u.lines[k];
  std::size_t end = k + 1 < u.lines.size() ? u.lines[k + 1] - 1 : u.text.size();
  if (k + 1 == u.lines.size() && blocks_[b].endsWithBreak)
    --end;
  return std::string_view(u.text).substr(begin, end - begin);
}

// The strict > keeps the first of equally long lines across blocks.
int TextBlocks::longestLine() const {
  seal();
  std::size_t longest = 0;
  int at = 0;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    if (blocks_[b].longest > longest) {
      longest = blocks_[b].longest;
      at = starts_[b].line + blocks_[b].longestAt;
    }
  }
  return at;
}

std::size_t TextBlocks::blockCount() const {
  seal();
  return blocks_.size();
}

// Edited blocks are packed first so their sizes count.
std::size_t TextBlocks::packedBytes() const {
  seal();
  flush();
  std::size_t total = 0;
  for (const Block& b : blocks_)
    total += b.packed.size();
  return total;
}

std::string_view TextBlocks::packed(std::size_t block) const {
  seal();
  flush();
  return blocks_.at(block).packed;
}

// Unpacks and measures each block again, then checks it against its stored counts and the prefix
// chain. It also checks that the block is non-empty, that every block but the last ends with a
// break, the size rule, and that the text has no CR and is escaped UTF-8.
bool TextBlocks::isConsistent() const {
  seal();
  flush();
  if (starts_.size() != blocks_.size() + 1)
    return false;
  std::string text;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const Block& b = blocks_[i];
    unpackBytes(b.packed, b.bytes, text);
    const Block want = measure(text);
    const bool last = i + 1 == blocks_.size();
    // One line alone may outgrow a block; typing may grow one to twice.
    const bool sized = b.bytes <= 2 * blockBytes_ || b.breaks <= 1;
    if (text.empty() || (!last && !b.endsWithBreak) || !sized || want.points != b.points ||
        want.units != b.units || want.breaks != b.breaks || want.longest != b.longest ||
        want.longestAt != b.longestAt || want.endsWithBreak != b.endsWithBreak)
      return false;
    const Start& s = starts_[i];
    const Start& n = starts_[i + 1];
    if (n.byte != s.byte + b.bytes || n.point != s.point + b.points || n.unit != s.unit + b.units ||
        n.line != s.line + b.breaks)
      return false;
    if (text.find('\r') != std::string::npos || !isEscapedUtf8(text))
      return false;
  }
  return true;
}

}  // namespace vcl::richtext
