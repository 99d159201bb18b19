// The formatted text under edits: text, runs, lines and UTF-16 positions stay
// those of the same text built afresh, whatever the edit crosses.
#include "components/richtext/document.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "components/richtext/text_codec.h"

namespace vcl::richtext {
namespace {

CharFormat bold() {
  CharFormat f;
  f.bold = true;
  return f;
}

// Code points of several UTF-8 lengths and UTF-16 widths, and line breaks.
const std::vector<std::string> kPieces = {"a", "é", "€", "😀", "\n", "bc", "\n\n", "Ω✓"};

std::string randomText(std::mt19937& rng, int pieces) {
  std::string out;
  for (int i = 0; i < pieces; ++i)
    out += kPieces[rng() % kPieces.size()];
  return out;
}

// Boldness of each code point, from the runs.
std::vector<bool> boldness(const Document& doc) {
  std::vector<bool> out;
  for (const Run& run : doc.runs())
    out.insert(out.end(), static_cast<std::size_t>(run.length), run.format.bold);
  return out;
}

// What each index must give, worked out from the whole text.
void expectLikeAFreshText(const Document& doc, const std::string& want,
                          const std::vector<bool>& wantBold, int step) {
  SCOPED_TRACE("edit " + std::to_string(step));
  ASSERT_EQ(doc.text(), want);
  ASSERT_TRUE(doc.isConsistent());
  ASSERT_EQ(boldness(doc), wantBold);
  std::vector<std::string_view> lines;
  for (std::size_t begin = 0; begin < want.size();) {
    const std::size_t end = std::min(want.find('\n', begin), want.size());
    lines.push_back(std::string_view(want).substr(begin, end - begin));
    begin = end + 1;
  }
  ASSERT_EQ(doc.lineCount(), static_cast<int>(lines.size()));
  for (std::size_t i = 0; i < lines.size(); i += 1 + lines.size() / 50)
    ASSERT_EQ(doc.line(static_cast<int>(i)), lines[i]);
  int units = 0;
  int point = 0;
  for (std::size_t pos = 0; pos < want.size(); ++point) {
    const char32_t cp = nextCodePoint(want, pos);
    if (point % 97 == 0) {
      ASSERT_EQ(doc.utf16Offset(point), units);
      ASSERT_EQ(doc.pointAtUtf16(units), point);
    }
    units += cp > 0xFFFF ? 2 : 1;
    if (cp > 0xFFFF) {
      ASSERT_EQ(doc.pointAtUtf16(units - 1), point);  // inside the pair
    }
  }
  ASSERT_EQ(doc.utf16Offset(doc.length()), units);
  ASSERT_EQ(doc.pointAtUtf16(units + 5), doc.length());
}

TEST(Document, KeepsItsIndexesThroughEditsAnywhere) {
  std::mt19937 rng(7);
  Document doc;
  for (int i = 0; i < 400; ++i)
    doc.append(randomText(rng, 20), i % 3 == 0 ? bold() : CharFormat{});
  std::string want = doc.text();
  std::vector<bool> wantBold = boldness(doc);
  // Builds the indexes before the edits, so that the edits must keep them.
  ASSERT_GT(doc.lineCount(), 0);
  for (int step = 0; step < 300; ++step) {
    const int start = static_cast<int>(rng() % static_cast<unsigned>(doc.length() + 1));
    // Mostly typing and small deletes; now and then a large paste or cut,
    // wider than the spacing of the position index.
    const int kind = static_cast<int>(rng() % 10);
    const int count = kind < 6 ? static_cast<int>(rng() % 3) : static_cast<int>(rng() % 9000);
    const std::string inserted = randomText(rng, kind == 9 ? 3000 : static_cast<int>(rng() % 3));
    const std::size_t b0 = byteOffsetOf(want, start);
    const std::size_t b1 = b0 + byteOffsetOf(std::string_view(want).substr(b0), count);
    want.replace(b0, b1 - b0, inserted);
    // Inserted text goes on in the format of the character before it.
    const auto at = wantBold.begin() + start;
    const bool format = !wantBold.empty() && wantBold[start > 0 ? start - 1 : 0];
    const auto removed = std::min<std::ptrdiff_t>(count, wantBold.end() - at);
    wantBold.insert(wantBold.erase(at, at + removed), codePointCount(inserted), format);
    doc.replace(start, count, inserted);
    expectLikeAFreshText(doc, want, wantBold, step);
  }
  doc.replace(0, doc.length(), "");
  expectLikeAFreshText(doc, "", {}, 300);
  EXPECT_TRUE(doc.runs().empty());
}

}  // namespace
}  // namespace vcl::richtext
