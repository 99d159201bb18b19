// A UTF-8 text with '\n' breaks, held in blocks of whole lines, each packed
// (LZ4), so that a large text takes a fraction of its size; the few blocks a
// view reads are kept unpacked. Positions are counted three ways: bytes, code
// points and UTF-16 units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vcl::richtext {

// Packs bytes (LZ4) and gives them back; `size` is the unpacked size.
std::string packBytes(std::string_view bytes);
void unpackBytes(std::string_view packed, std::size_t size, std::string& out);

class TextBlocks {
 public:
  // About this many bytes a block; a line longer is a block of its own.
  static constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

  struct Position {
    std::size_t byte = 0;
    int point = 0;
    int unit = 0;
  };

  // Blocks edited in place may grow to twice this before they are cut.
  explicit TextBlocks(std::size_t blockBytes = kBlockBytes) : blockBytes_(blockBytes) {}
  TextBlocks(const TextBlocks& other);
  TextBlocks& operator=(const TextBlocks& other);
  TextBlocks(TextBlocks&&) noexcept = default;
  TextBlocks& operator=(TextBlocks&&) noexcept = default;

  // Appends whole code points; lines are packed as blocks fill.
  void append(std::string_view utf8);
  // Appends the bytes [begin, end) of another text.
  void appendRange(const TextBlocks& from, std::size_t begin, std::size_t end);
  // Replaces the bytes [begin, end) (code point boundaries): only the blocks
  // at both ends are unpacked and packed again.
  void replace(std::size_t begin, std::size_t end, std::string_view utf8);
  void replace(std::size_t begin, std::size_t end, const TextBlocks& piece);

  Position end() const;
  int breaks() const;
  bool endsWithBreak() const;

  // Clamped to the text. atUnit: the last code point boundary at or before
  // `units`.
  Position atPoint(int point) const;
  Position atUnit(int units) const;
  Position atByte(std::size_t byte) const;

  // Shown lines: one more than the breaks. The start of a line (clamped) and
  // the line holding a byte.
  Position lineStart(int line) const;
  int lineAt(std::size_t byte) const;
  // A line without its break; valid until the text changes or other blocks
  // are read.
  std::string_view line(int index) const;
  // The shown line with the most bytes (the first of them).
  int longestLine() const;

  // The bytes [begin, end) in pieces, in order.
  void forEachPiece(std::size_t begin, std::size_t end,
                    const std::function<void(std::string_view)>& take) const;
  std::string slice(std::size_t begin, std::size_t end) const;

  std::size_t blockCount() const;
  std::size_t packedBytes() const;
  // A block's packed bytes: the same bytes while the block is unchanged.
  std::string_view packed(std::size_t block) const;
  // Every block and count against its bytes; the text escaped UTF-8 with no CR.
  bool isConsistent() const;

 private:
  struct Block {
    std::string packed;
    std::size_t bytes = 0;
    int points = 0;
    int units = 0;
    int breaks = 0;
    std::size_t longest = 0;     // bytes of its longest line
    int longestAt = 0;           // that line, among the block's own
    bool endsWithBreak = false;  // always so but for the last block
  };
  // Where a block starts, and after the last, where the text ends.
  struct Start {
    std::size_t byte = 0;
    int point = 0;
    int unit = 0;
    int line = 0;
  };
  // A block as read: its text, line starts and a position every few KiB.
  // A block edited in place is packed again only when it leaves the cache.
  struct Unpacked {
    std::size_t block = 0;
    std::string text;
    std::vector<std::uint32_t> lines;
    std::vector<Position> marks;
    std::uint64_t used = 0;
    bool edited = false;
  };

  static Block measure(std::string_view text);
  static void index(Unpacked& u);
  void seal() const;
  void reopen();
  void cutTail(bool final) const;
  void pushBlock(std::string_view text) const;
  void flush(std::size_t keepFrom = 0, std::size_t keepTo = 0) const;
  std::string_view blockText(std::size_t block, std::string& scratch) const;
  bool editInPlace(std::size_t begin, std::size_t end, std::string_view utf8);
  void recountFrom(std::size_t block);
  template <typename T>
  std::size_t blockOf(T Start::*key, T value) const;
  // The position whose `key` is `value` (the last at or before it), clamped.
  template <typename T>
  Position at(T Start::*start, T Position::*key, T value) const;
  Unpacked& unpacked(std::size_t block) const;
  Position local(const Unpacked& u, Position want, int Position::*key) const;
  Position global(std::size_t block, Position local) const;
  void replaceWith(std::size_t begin, std::size_t end,
                   const std::function<void(TextBlocks&)>& fill);

  std::size_t blockBytes_;
  // Packing is lazy: text appended waits in the tail until a read or an edit.
  mutable std::vector<Block> blocks_;
  mutable std::vector<Start> starts_{Start{}};
  mutable std::string tail_;
  mutable std::vector<Unpacked> cache_;
  mutable std::uint64_t reads_ = 0;
};

}  // namespace vcl::richtext
