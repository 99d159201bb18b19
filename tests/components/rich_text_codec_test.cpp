/*
 * Checks the text codec: Windows-1252 mapping both ways and a lossless round trip, UTF-8
 * validation and repair, and how decodeText picks UTF-8 with stray bytes over Windows-1252 while
 * keeping every byte for encoding. Line-break normalisation and code-point offsets are checked
 * too.
 */
#include <gtest/gtest.h>

#include <string>

#include "components/richtext/text_codec.h"

namespace vcl::richtext {
namespace {

TEST(TextCodec, EveryWindows1252ByteSurvivesDecodeAndEncode) {
  std::string all;
  // Bytes 1 to 255 without CR and LF: such a mix must be detected as Windows-1252, decode to valid
  // UTF-8 and encode back byte for byte.
  for (int b = 1; b < 256; ++b) {
    if (b != '\r' && b != '\n')
      all += static_cast<char>(b);
  }
  const DecodedText decoded = decodeText(all);
  ASSERT_EQ(decoded.encoding, TextEncoding::Windows1252);
  EXPECT_TRUE(isValidUtf8(decoded.text));
  EXPECT_EQ(encodeText(decoded.text, TextEncoding::Windows1252), all);
}

TEST(TextCodec, Windows1252HighHalfMapsToItsCharacters) {
  EXPECT_EQ(windows1252ToCodePoint(0x80), U'€');
  EXPECT_EQ(windows1252ToCodePoint(0x9F), U'Ÿ');
  EXPECT_EQ(windows1252ToCodePoint(0x8D), 0x8Du);  // unassigned: kept as its control character
  EXPECT_EQ(windows1252ToCodePoint(0xE9), U'é');
  EXPECT_EQ(codePointToWindows1252(U'œ'), 0x9C);
  // U+0080 has no Windows-1252 byte, since byte 0x80 stands for €; unmappable characters are
  // encoded as '?'.
  EXPECT_EQ(codePointToWindows1252(0x80), -1);
  EXPECT_EQ(codePointToWindows1252(U'Ж'), -1);
  EXPECT_EQ(encodeText("aЖ€", TextEncoding::Windows1252), "a?\x80");
}

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.name;
}

class Utf8ValidityTest : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ValidityTest, Classifies) {
  EXPECT_EQ(isValidUtf8(GetParam().bytes), GetParam().valid);
  // Whatever the input, toValidUtf8 must return valid UTF-8.
  EXPECT_TRUE(isValidUtf8(toValidUtf8(GetParam().bytes)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8ValidityTest,
                         testing::Values(Utf8Case{"Ascii", "plain", true},
                                         Utf8Case{"TwoToFourBytes", "é€😀", true},
                                         Utf8Case{"Latin1Byte", "caf\xe9", false},
                                         Utf8Case{"Overlong", "\xc0\xaf", false},
                                         Utf8Case{"Surrogate", "\xed\xa0\x80", false},
                                         Utf8Case{"BeyondUnicode", "\xf4\x90\x80\x80", false},
                                         Utf8Case{"Truncated", "a\xe2\x82", false},
                                         Utf8Case{"LoneContinuation", "\x80", false}));

// Text that is UTF-8 but for a few stray bytes is read as UTF-8, each stray
// byte shown as U+FFFD and written back as itself; text that is mostly not
// UTF-8 stays Windows-1252.
struct StrayCase {
  const char* name;
  std::string bytes;
  TextEncoding encoding;
  std::string shown;
};

void PrintTo(const StrayCase& c, std::ostream* os) {
  *os << c.name;
}

class StrayBytesTest : public testing::TestWithParam<StrayCase> {};

TEST_P(StrayBytesTest, ShowsTheRestAndWritesEveryByteBack) {
  const StrayCase& c = GetParam();
  const DecodedText decoded = decodeText(c.bytes);
  EXPECT_EQ(decoded.encoding, c.encoding);
  // The decoded text passes isEscapedUtf8 while toValidUtf8 shows one U+FFFD per stray byte:
  // "n\xE2\x82" gives two. The code-point counts must match, and encoding with the mark restores
  // the original bytes.
  EXPECT_TRUE(isEscapedUtf8(decoded.text));
  EXPECT_EQ(toValidUtf8(decoded.text), c.shown);
  EXPECT_EQ(codePointCount(decoded.text), codePointCount(c.shown));
  EXPECT_EQ(std::string(byteOrderMark(c.encoding)) + encodeText(decoded.text, c.encoding), c.bytes);
}

// In MostlyWindows1252 the one valid UTF-8 pair \xC3\xA9 is read as Windows-1252 "Ã©", because
// most of the text is not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrayBytesTest,
    testing::Values(
        StrayCase{"CutAtTheEnd", "num\xC3\xA9ro\nn\xE2\x82", TextEncoding::Utf8, "numéro\nn��"},
        StrayCase{"CutAtTheStart", "\xA9t\xC3\xA9", TextEncoding::Utf8, "�té"},
        StrayCase{"Latin1BytesAmongUtf8", "été \xE9t\xE9 été", TextEncoding::Utf8, "été �t� été"},
        StrayCase{"MarkThenLatin1",
                  "\xEF\xBB\xBF"
                  "caf\xE9",
                  TextEncoding::Utf8Bom, "caf�"},
        // The bytes of an escape in the file are stray bytes like any other.
        StrayCase{"EscapeFormInTheFile", "été \xED\xB2\x80", TextEncoding::Utf8, "été ���"},
        StrayCase{"MostlyWindows1252", "\xE9t\xE9 d\xE9j\xE0 \xC3\xA9", TextEncoding::Windows1252,
                  "été déjà Ã©"},
        StrayCase{"OneLatin1Byte", "caf\xE9", TextEncoding::Windows1252, "café"}));

struct LineBreakCase {
  std::string in;
  std::string out;
};

void PrintTo(const LineBreakCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.in);
}

class LineBreakTest : public testing::TestWithParam<LineBreakCase> {};

TEST_P(LineBreakTest, EachKindEndsOneLine) {
  EXPECT_EQ(normalizeLineBreaks(GetParam().in), GetParam().out);
}

// CR LF, a lone CR and LF each end one line; "\n\r" is two breaks, and "\r\r\n\n" is CR, CR LF,
// LF, giving three.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineBreakTest,
    testing::Values(LineBreakCase{"a\r\nb", "a\nb"}, LineBreakCase{"a\rb", "a\nb"},
                    LineBreakCase{"a\nb", "a\nb"}, LineBreakCase{"a\n\rb", "a\n\nb"},
                    LineBreakCase{"\r\r\n\n", "\n\n\n"}, LineBreakCase{"a\r", "a\n"},
                    LineBreakCase{"", ""}, LineBreakCase{"\r\nab\r\ncd", "\nab\ncd"}));

// "aé€😀b" has 1+2+3+4+1 bytes, so code point 2 starts at byte 3 and code point 4 at byte 10; an
// index past the end gives the full size.
TEST(TextCodec, PositionsCountCodePoints) {
  const std::string s = "aé€😀b";
  EXPECT_EQ(codePointCount(s), 5);
  EXPECT_EQ(byteOffsetOf(s, 0), 0u);
  EXPECT_EQ(byteOffsetOf(s, 2), 3u);
  EXPECT_EQ(byteOffsetOf(s, 4), 10u);
  EXPECT_EQ(byteOffsetOf(s, 99), s.size());
}

}  // namespace
}  // namespace vcl::richtext
