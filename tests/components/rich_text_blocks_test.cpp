// The text held in packed blocks of whole lines: edits across block
// boundaries, lines longer than a block, undo across blocks, and a file
// taken in pieces whose boundaries split characters and CR LF.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "components/rich_edit.h"
#include "components/richtext/text_blocks.h"
#include "components/richtext/text_codec.h"
#include "components/richtext/text_loader.h"
#include "tests/support/doubles.h"

namespace vcl::richtext {
namespace {

// Every index answers as the same text worked out whole.
void expectHolds(const TextBlocks& blocks, const std::string& want) {
  ASSERT_TRUE(blocks.isConsistent());
  ASSERT_EQ(blocks.slice(0, want.size() + 1), want);
  std::vector<std::size_t> starts = {0};
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] == '\n')
      starts.push_back(i + 1);
  }
  ASSERT_EQ(blocks.breaks() + 1, static_cast<int>(starts.size()));
  std::size_t longest = 0;
  int longestAt = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : want.size();
    const auto line = static_cast<int>(i);
    if (end > starts[i] || i + 1 < starts.size()) {
      ASSERT_EQ(blocks.line(line), std::string_view(want).substr(starts[i], end - starts[i]));
    }
    ASSERT_EQ(blocks.lineStart(line).byte, starts[i]);
    ASSERT_EQ(blocks.lineStart(line).point, codePointCount(want.substr(0, starts[i])));
    ASSERT_EQ(blocks.lineAt(starts[i]), line);
    if (end > starts[i]) {
      ASSERT_EQ(blocks.lineAt(end - 1), line);
    }
    if (end - starts[i] > longest) {
      longest = end - starts[i];
      longestAt = line;
    }
  }
  ASSERT_EQ(blocks.longestLine(), longestAt);
  int point = 0;
  int unit = 0;
  for (std::size_t pos = 0; pos <= want.size(); ++point) {
    const TextBlocks::Position at = blocks.atPoint(point);
    ASSERT_EQ(at.byte, pos);
    ASSERT_EQ(at.unit, unit);
    ASSERT_EQ(blocks.atUnit(unit).point, point);
    ASSERT_EQ(blocks.atByte(pos).point, point);
    if (pos == want.size())
      break;
    const char32_t cp = nextCodePoint(want, pos);
    unit += cp > 0xFFFF ? 2 : 1;
    if (cp > 0xFFFF) {
      ASSERT_EQ(blocks.atUnit(unit - 1).point, point);  // inside the pair
    }
  }
  ASSERT_EQ(blocks.end().point, point);
}

// Pieces of several UTF-8 lengths, breaks, and runs longer than the small
// blocks of the test.
const std::vector<std::string> kPieces = {
    "a", "é", "€", "😀", "\n", "bc", "\n\n", "Ω✓", "une ligne plus longue qu'un bloc, ", "\n"};

std::string randomText(std::mt19937& rng, int pieces) {
  std::string out;
  for (int i = 0; i < pieces; ++i)
    out += kPieces[rng() % kPieces.size()];
  return out;
}

TEST(TextBlocks, EditsAnywhereKeepTheBlocksAndTheirIndexes) {
  std::mt19937 rng(11);
  TextBlocks blocks(32);
  std::string want;
  for (int i = 0; i < 60; ++i) {
    const std::string piece = randomText(rng, 8);
    blocks.append(piece);
    want += piece;
  }
  expectHolds(blocks, want);
  ASSERT_GT(blocks.blockCount(), 20u);
  for (int step = 0; step < 120; ++step) {
    SCOPED_TRACE("edit " + std::to_string(step));
    const std::size_t a = byteOffsetOf(want, static_cast<int>(rng() % 400));
    const std::size_t b = a + byteOffsetOf(std::string_view(want).substr(a),
                                           static_cast<int>(rng() % (step % 5 == 0 ? 300 : 4)));
    const std::string inserted = randomText(rng, static_cast<int>(rng() % 12));
    if (step % 3 == 0) {
      // A formatted piece's text goes in as blocks of its own.
      TextBlocks piece(32);
      piece.append(inserted);
      blocks.replace(a, b, piece);
    } else {
      blocks.replace(a, b, inserted);
    }
    want.replace(a, b - a, inserted);
    // Now and then two edits in a row: an edited block is packed later.
    if (step % 4 != 1)
      expectHolds(blocks, want);
  }
  blocks.replace(0, want.size(), "");
  expectHolds(blocks, "");
}

// Appending goes on across blocks and after a last line without its break;
// a line longer than a block is a block of its own.
TEST(TextBlocks, LongLinesAndAppendsAfterReads) {
  TextBlocks blocks(16);
  std::string want;
  for (const std::string& piece : std::vector<std::string>{
           "court\n", std::string(40, 'x'), std::string(10, 'y'), "\nfin", "é\n\n", "😀"}) {
    blocks.append(piece);
    want += piece;
    expectHolds(blocks, want);
  }
  EXPECT_EQ(blocks.line(1), std::string(40, 'x') + std::string(10, 'y'));
  EXPECT_EQ(blocks.longestLine(), 1);
}

// An edit packs again the blocks at its ends only.
TEST(TextBlocks, AnEditLeavesTheOtherBlocksAsTheyWere) {
  TextBlocks blocks(64);
  for (int i = 0; i < 100; ++i)
    blocks.append("ligne " + std::to_string(i) + "\n");
  const std::size_t count = blocks.blockCount();
  const char* first = blocks.packed(0).data();
  // (The last block may be short enough to be packed inside its string.)
  const char* later = blocks.packed(count - 2).data();
  const std::size_t middle = blocks.lineStart(50).byte;
  blocks.replace(middle, middle + 3, "LIGNE");
  EXPECT_EQ(blocks.packed(0).data(), first);
  EXPECT_EQ(blocks.packed(blocks.blockCount() - 2).data(), later);
  EXPECT_EQ(blocks.line(50), "LIGNEne 50");
}

// The editor over a text of many real blocks: a cut across them, its undo
// and redo, typing where two blocks meet, and the save.
TEST(TextBlocks, TheEditorUndoesAcrossBlocks) {
  TRichEdit model{"RichEdit1", nullptr, 0, 0, 200, 100};
  MemoryClipboard clipboard;
  std::string file;
  for (int i = 0; i < 20000; ++i)
    file += "ligne " + std::to_string(i) + (i % 7 == 0 ? " été" : "") + "\r\n";
  file += std::string(200000, 'L') + "\r\nfin\r\n";  // a line longer than a block
  ASSERT_TRUE(model.LoadFromBytes(file));
  const std::string loaded = model.Text();
  ASSERT_GT(model.Document().blocks().blockCount(), 4u);
  const int from = model.Document().lineStartPoint(3000);
  const int to = model.Document().lineStartPoint(15000) + 3;
  model.SetSelection(from, to - from);
  model.CutToClipboard(clipboard);
  EXPECT_EQ(model.Text(), Document(loaded).slice(0, from) +
                              Document(loaded).slice(to, static_cast<int>(loaded.size())));
  EXPECT_TRUE(model.isConsistent());
  const std::string cut = model.Text();
  model.Undo();
  EXPECT_EQ(model.Text(), loaded);
  model.Redo();
  EXPECT_EQ(model.Text(), cut);
  model.Undo();
  // Typing where one block ends and the next starts, and inside the long line.
  const int boundary = model.Document().lineStartPoint(model.Document().lineCount() - 2) - 1;
  model.userReplace(boundary, 1, "", EditKind::Deleting);
  model.userReplace(boundary + 100000, 0, "x", EditKind::Typing);
  EXPECT_TRUE(model.isConsistent());
  model.Undo();
  model.Undo();
  EXPECT_EQ(model.Text(), loaded);
  EXPECT_EQ(model.EncodeLines(), file);
}

struct PiecesCase {
  const char* name;
  std::string bytes;
};

void PrintTo(const PiecesCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadInPiecesTest : public testing::TestWithParam<PiecesCase> {};

// Whatever the pieces, the loader reads what the whole bytes decode to.
TEST_P(LoadInPiecesTest, PiecesCutAnywhereReadAsTheWhole) {
  const std::string& bytes = GetParam().bytes;
  TextLoader whole;
  whole.add(bytes);
  const LoadedText want = whole.finish();
  for (const std::size_t size : {1, 2, 3, 5, 7}) {
    SCOPED_TRACE("pieces of " + std::to_string(size));
    TextLoader loader;
    for (std::size_t at = 0; at < bytes.size(); at += size)
      loader.add(std::string_view(bytes).substr(at, size));
    const LoadedText got = loader.finish();
    EXPECT_EQ(got.encoding, want.encoding);
    EXPECT_EQ(got.document.text(), want.document.text());
    EXPECT_EQ(got.document.runs(), want.document.runs());
    EXPECT_TRUE(got.document.isConsistent());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadInPiecesTest,
    testing::Values(PiecesCase{"Utf8", "a\r\nb\xC3\xA9\r\n\xE2\x82\xAC\xF0\x9F\x98\x80\r\rz\r"},
                    PiecesCase{"Utf8Mark", "\xEF\xBB\xBFmarqu\xC3\xA9\r\n"},
                    PiecesCase{"StrayBytes", "caf\xC3\xA9 \xE9t\xE9\r\nn\xE2\x82"},
                    PiecesCase{"Windows1252", "caf\xE9\r\nna\xEFve\r"},
                    PiecesCase{"Utf16LE", std::string("\xFF\xFE"
                                                      "a\0\r\0\n\0\x3D\xD8\x00\xDE\r\0",
                                                      14)},
                    PiecesCase{"Utf16BEOdd", std::string("\xFE\xFF\0a\0", 5)},
                    PiecesCase{"Rtf", "{\\rtf1\\ansi {\\b gras} et \\'e9t\\'e9\\par fin}"}),
    [](const testing::TestParamInfo<PiecesCase>& param) { return param.param.name; });

// A large file in the pieces a read gives, past the loader's packed parts.
TEST(LoadInPieces, ALargeFileReadsAsTheWhole) {
  std::string bytes;
  for (int i = 0; bytes.size() < 700000; ++i)
    bytes += "ligne " + std::to_string(i) + " déjà \xF0\x9F\x98\x80\r\n";
  TextLoader loader;
  for (std::size_t at = 0; at < bytes.size(); at += 65537)
    loader.add(std::string_view(bytes).substr(at, 65537));
  const LoadedText got = loader.finish();
  EXPECT_EQ(got.encoding, TextEncoding::Utf8);
  EXPECT_EQ(got.document.text(), normalizeLineBreaks(bytes));
  EXPECT_TRUE(got.document.isConsistent());
}

}  // namespace
}  // namespace vcl::richtext
