/*
 * Runs readRtf over table cases and checks what it gives. Well-formed cases must produce exactly
 * the expected text and runs; runs are compared through one describe string, so a failure shows
 * both sides readably. Malformed cases check only that the text read before the fault survives,
 * that the document stays consistent, that its length is bounded by the input and that every run
 * size is in range. Separate tests pin down when wellFormed is false and which openings
 * looksLikeRtf accepts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/richtext/rtf_reader.h"

namespace vcl::richtext {
namespace {

// Builds the expected format of a run. Size is in points, so an RTF \fs20 (half-points) is written
// here as fmt(10). Colour is 0xRRGGBB, so \red255\green0\blue0 gives 0xFF0000.
CharFormat fmt(double size, std::string font = {}, bool bold = false, bool italic = false,
               bool underline = false, std::uint32_t color = 0) {
  // Aggregate initialisation follows CharFormat's declaration order (bold, italic, underline,
  // font, size, colour, then a member left null), so this line must change if those members are
  // reordered.
  return CharFormat{bold, italic, underline, std::move(font), size, color, nullptr};
}

// Flattens runs into one string holding start, length, font name, size, bold/italic/underline and
// colour only; any other member of the format is not compared. For example, {0, 6, fmt(10,
// "Arial")} becomes "[0+6 'Arial' 10.000000 #0]", since std::to_string prints a double with six
// decimals and the colour in decimal.
std::string describe(const std::vector<Run>& runs) {
  std::string out;
  for (const Run& r : runs) {
    out += "[" + std::to_string(r.start) + "+" + std::to_string(r.length) + " '" +
           r.format.fontName + "' " + std::to_string(r.format.size) + (r.format.bold ? " b" : "") +
           (r.format.italic ? " i" : "") + (r.format.underline ? " u" : "") + " #" +
           std::to_string(r.format.color) + "]";
  }
  return out;
}

// One well-formed case: the RTF input, the exact text expected and the runs expected over it.
struct RtfCase {
  const char* name;
  std::string rtf;
  std::string text;
  // Run starts and lengths count code points, not bytes: "😀" is a run of length 1 and "café €x—
  // y€" one of length 11.
  std::vector<Run> runs;
};

// Found by gtest through argument-dependent lookup, so a failing case is named in the output
// instead of having its bytes dumped.
void PrintTo(const RtfCase& c, std::ostream* os) {
  *os << c.name;
}

class RtfReadTest : public testing::TestWithParam<RtfCase> {};

TEST_P(RtfReadTest, GivesTextAndRuns) {
  const RtfCase& c = GetParam();
  // The whole input is given at once; readRtf returns the document together with the wellFormed
  // flag.
  const RtfReadResult result = readRtf(c.rtf);
  EXPECT_TRUE(result.wellFormed);
  EXPECT_EQ(result.document.text(), c.text);
  // Comparing the described strings rather than the Run vectors keeps the failure message legible
  // and ignores format members that describe leaves out.
  EXPECT_EQ(describe(result.document.runs()), describe(c.runs));
  // Run coverage must agree with the text after every case, including the empty document, which
  // has no runs.
  EXPECT_TRUE(result.document.isConsistent());
}

// The format the reader gives when the document sets no font, size, colour or style: 12 points, no
// font name, colour 0. It is also what \plain returns to when no default font is set, as
// GroupsRestoreFormat and UlnoneAndPlain expect.
const CharFormat kPlain = fmt(12);

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfReadTest,
    testing::Values(
        RtfCase{
            "BoldInFontTable",
            R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}}\f0\fs20 Hello \b bold\b0  end\par})",
            "Hello bold end\n",
            {{0, 6, fmt(10, "Arial")}, {6, 4, fmt(10, "Arial", true)}, {10, 5, fmt(10, "Arial")}}},
        RtfCase{
            "ColourTable",
            R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}a\cf1 b\cf2 c\cf0 d})",
            "abcd",
            {{0, 1, kPlain},
             {1, 1, fmt(12, "", false, false, false, 0xFF0000)},
             {2, 1, fmt(12, "", false, false, false, 0x0000FF)},
             {3, 1, kPlain}}},
        RtfCase{"GroupsRestoreFormat",
                R"({\rtf1 a{\i b{\ul c}}d})",
                "abcd",
                {{0, 1, kPlain},
                 {1, 1, fmt(12, "", false, true)},
                 {2, 1, fmt(12, "", false, true, true)},
                 {3, 1, kPlain}}},
        RtfCase{"UlnoneAndPlain",
                R"({\rtf1\fs30\b\i\ul a\ulnone b\plain c})",
                "abc",
                {{0, 1, fmt(15, "", true, true, true)},
                 {1, 1, fmt(15, "", true, true)},
                 {2, 1, kPlain}}},
        RtfCase{"HexAndUnicodeEscapes",
                R"({\rtf1\ansi caf\'e9 \u8364?x\uc2\u8212ab y\'80})",
                "café €x— y€",
                {{0, 11, kPlain}}},
        RtfCase{
            "SkippedDestinations",
            R"({\rtf1{\info{\title T}{\author W}}{\*\generator G;}{\stylesheet{\s0 Normal;}})"
            R"({\nonshppict{\pict\wmetafile8 0102}}A{\*\unknown z}{\header H}{\field{\*\fldinst HYPERLINK}{\fldrslt B}}})",
            "AB",
            {{0, 2, kPlain}}},
        RtfCase{"BreaksAndTabs",
                "{\\rtf1 a\\line b\\tab c\\par d\\\ne\r\nf}",
                "a\nb\tc\nd\nef",
                {{0, 10, kPlain}}},
        RtfCase{"EscapedCarriageReturnBreaksTheLine",
                R"({\rtf1 a\u13?b\'0dc})",
                "a\nb\nc",
                {{0, 5, kPlain}}},
        RtfCase{"HalfPointSizes",
                R"({\rtf1\fs36 big\fs17 x})",
                "bigx",
                {{0, 3, fmt(18)}, {3, 1, fmt(8.5)}}},
        RtfCase{"DefaultFontAndPlain",
                R"({\rtf1\deff1{\fonttbl{\f0 Arial;}{\f1 Courier New;}}a\f0 b\plain c})",
                "abc",
                {{0, 1, fmt(12, "Courier New")},
                 {1, 1, fmt(12, "Arial")},
                 {2, 1, fmt(12, "Courier New")}}},
        RtfCase{"FontTableWithoutInnerGroups",
                R"({\rtf1{\fonttbl\f0\froman Times;\f1\fmodern Courier;}\f1 a})",
                "a",
                {{0, 1, fmt(12, "Courier")}}},
        RtfCase{"SurrogatePair", R"({\rtf1\u-10179?\u-8704?})", "😀", {{0, 1, kPlain}}},
        // An optional hyphen stays, as a soft hyphen.
        RtfCase{
            "EscapedSymbols", R"({\rtf1 \{x\}\\\~\-y})", "{x}\\\u00A0\u00ADy", {{0, 7, kPlain}}},
        RtfCase{"CodePage1251", R"({\rtf1\ansi\ansicpg1251 \'c0\'e9})", "Ай", {{0, 2, kPlain}}},
        RtfCase{"BinarySkipped", R"({\rtf1 a\bin3 {}\b})", "ab", {{0, 2, kPlain}}},
        RtfCase{"TextAfterDocumentIgnored", R"({\rtf1 a}b)", "a", {{0, 1, kPlain}}},
        RtfCase{"Empty", R"({\rtf1})", "", {}},
        // A Western code page with fonts of other scripts, as WordPad writes.
        RtfCase{
            "FontCharsetsChooseCodePage",
            R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fcharset204 A;}{\f1\fcharset238 A;})"
            R"({\f2\fcharset161 A;}}\f0\'cf\'f0\'e8\'e2\'e5\'f2 \f1 Za\'bf\'f3\'b3\'e6 \f2\'e3\'e5\'e9\'e1})",
            "Привет Zażółć γεια",
            {{0, 18, fmt(12, "A")}}},
        // Double-byte pages: a character's two bytes in two escapes, or an
        // escape and a literal byte; the fallback of \uN counts bytes.
        RtfCase{"DoubleByteCodePages",
                R"({\rtf1\ansi\ansicpg932\uc2 \'82\'a0\'83\\\u12356\'82\'a2\'b1)"
                R"({\fonttbl{\f1\fcharset134 B;}}\f1\'c4\'e3})",
                "あソいｱ你",
                {{0, 4, kPlain}, {4, 1, fmt(12, "B")}}},
        // East Asian systems' Word: double-byte text in a Western font, its
        // own font given as the associated font of double-byte characters.
        RtfCase{"DoubleByteAssociatedFont",
                R"({\rtf1\ansi\ansicpg932{\fonttbl{\f0\fcharset0 T;}{\f1\fcharset128 M;}})"
                R"(\loch\af0\hich\af0\dbch\af1\loch\f0 a\'82\'a0{\plain\f0\'e9}})",
                "aあé",
                {{0, 3, fmt(12, "T")}}},
        RtfCase{"HiddenTextAndCapitals",
                R"({\rtf1 a{\v hidden}b{\caps c\'e9\u1076?}\v x\v0 d{\caps\plain e}})",
                "abCÉДde",
                {{0, 7, kPlain}}},
        // Symbol fonts' characters become Unicode, shown in the editor's font;
        // a private-use code in another font is taken as Symbol's.
        RtfCase{"SymbolFonts",
                R"({\rtf1{\fonttbl{\f0 Arial;}{\f1\fcharset2 Symbol;}{\f2\fcharset2 Wingdings;}})"
                R"(\f0 x{\f1\'b7a}{\f2\'a7\'fc\u-3844?}\u-3913?})",
                "x•α▪✓✓•",
                {{0, 1, fmt(12, "Arial")}, {1, 5, kPlain}, {6, 1, fmt(12, "Arial")}}},
        // Footnotes follow the text, numbered where they are referenced.
        RtfCase{"Footnotes",
                R"({\rtf1 a{\super\chftn}{\footnote{\super\chftn} one\par two}b)"
                R"({\super\chftn}{\*\footnote\chftn\tab three}.})",
                "a1b2.\n1 one\ntwo\n2\tthree",
                {{0, 23, kPlain}}},
        // Endnotes (\ftnalt) are counted apart from footnotes, in lower-case
        // Roman numerals unless the document says otherwise, and follow the
        // footnotes.
        RtfCase{
            "EndnotesCountedApart",
            R"({\rtf1 a{\super\chftn}{\footnote\pard{\super\chftn} f1}b{\super\chftn})"
            R"({\footnote \ftnalt\pard{\super\chftn} e1}c{\super\chftn}{\*\footnote\pard\chftn  f2}.})",
            "a1bic2.\n1 f1\n2 f2\ni e1",
            {{0, 22, kPlain}}},
        RtfCase{"NoteNumberStyles",
                R"({\rtf1\ftnnauc\aftnnar\aftnstart3 a{\super\chftn}{\footnote\ftnalt\chftn  e})"
                R"(b{\super\chftn}{\footnote\chftn  f}})",
                "a3bA\nA f\n3 e",
                {{0, 12, kPlain}}},
        // Lists numbered from their definitions, as some word processors write
        // them (no item text, or one holding only its spacing): levels, their
        // styles and texts, counted per level; an item that gives its own
        // number (\listtext) shows that one.
        RtfCase{
            "ListsFromTheirDefinitions",
            R"({\rtf1{\*\listtable{\list\listtemplateid1{\listlevel\levelnfc0\levelstartat1)"
            R"({\leveltext\'02\'00.;}{\levelnumbers\'01;}}{\listlevel\levelnfc4\levelstartat1)"
            R"(\levelfollow1{\leveltext\'04\'00.\'01);}{\levelnumbers\'01\'03;}}\listid7})"
            R"({\list{\listlevel\levelnfc23{\leveltext\'01\u8226 ?;}}\listid8}})"
            R"({\*\listoverridetable{\listoverride\listid7\listoverridecount0\ls1})"
            R"({\listoverride\listid8\ls2}})"
            R"(\pard\ls1\ilvl0 un\par\pard\ls1\ilvl1 sous\par\pard\ls1\ilvl1{\plain autre}\par)"
            R"(\pard\ls1\ilvl0 deux\par{\listtext\pard  \tab}\pard\ls1\ilvl0 trois\par)"
            R"(\pard\ls2 point\par\pard\ls1{\listtext 9.\tab}neuf\par\pard fin\par})",
            "1.\tun\n1.a) sous\n1.b) autre\n2.\tdeux\n3.\ttrois\n\u2022\tpoint\n9.\tneuf\nfin\n",
            {{0, 64, kPlain}}},
        // A field shows its result; with none, what a placeholder displays.
        RtfCase{
            "FieldsWithoutResult",
            R"({\rtf1{\field{\*\fldinst MACROBUTTON NoMacro [Tapez ici]}{\fldrslt}}|)"
            R"({\field{\*\fldinst HYPERLINK "x"}{\fldrslt lien}}|)"
            R"({\field{\*\fldinst SYMBOL 183 \\f "Symbol"}{\fldrslt }}|)"
            R"({\field{\*\fldinst PAGE}}|)"
            R"({\field{\*\fldinst GOTOBUTTON x  Aller {\field{\*\fldinst PAGE}}}{\fldrslt }}|)"
            R"({\field{\*\fldinst HYPERLINK "x"}{\fldrslt {\field{\*\fldinst MACROBUTTON m Inner}{\fldrslt}}}}})",
            "[Tapez ici]|lien|•||Aller|Inner",
            {{0, 31, kPlain}}},
        // The text of a shape's text box shows once, not its drawn fallback;
        // an older drawing object's text box shows too.
        RtfCase{"ShapeText",
                R"({\rtf1 a{\shp{\*\shpinst{\sp{\sn t}{\sv 1}}{\shptxt box\par}})"
                R"({\shprslt{\*\do\dptxbx{\dptxbxtext box\par}}}}b{\shptxt no})"
                R"({\*\do\dobxcolumn\dptxbx{\dptxbxtext old}\dpx0}c})",
                "abox\nboldc",
                {{0, 10, kPlain}}},
        // Cells of nested tables separated; the fallback for readers without
        // nested tables not shown.
        RtfCase{"NestedTableCells",
                R"({\rtf1\trowd A\cell\itap2 I1\nestcell I2\nestcell)"
                R"({\*\nesttableprops\trowd\nestrow}{\nonesttables\par}B\cell\row})",
                "A\tI1\tI2\t\nB\t\n",
                {{0, 12, kPlain}}}));

// Hostile and broken input: never a crash or a hang, output bounded by the
// input, and the text read before the fault is kept.
struct MalformedCase {
  // Shown by PrintTo in place of the input bytes.
  const char* name;
  std::string rtf;
  // Only the text is checked exactly; runs are checked just for their size bounds.
  std::string text;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
  *os << c.name;
}

class RtfMalformedTest : public testing::TestWithParam<MalformedCase> {};

// A malformed input need not be reported as wellFormed or otherwise here; only the kept text and
// the bounds below are checked.
TEST_P(RtfMalformedTest, KeepsTextReadSoFar) {
  const MalformedCase& c = GetParam();
  const RtfReadResult result = readRtf(c.rtf);
  EXPECT_EQ(result.document.text(), c.text);
  EXPECT_TRUE(result.document.isConsistent());
  // The document can never be longer than the input has bytes, so no case may expand input into
  // unbounded output.
  EXPECT_LE(static_cast<std::size_t>(result.document.length()), c.rtf.size());
  for (const richtext::Run& run : result.document.runs()) {
    // Overflowing or negative \fs values, as in HugeFontSize, must still leave every run between
    // 0.5 and 1638 points.
    EXPECT_GE(run.format.size, 0.5);
    EXPECT_LE(run.format.size, 1638);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfMalformedTest,
    testing::Values(
        MalformedCase{"UnclosedGroup", R"({\rtf1 abc{\b def)", "abcdef"},
        MalformedCase{"ExtraClosingBraces", R"({\rtf1 a}}}b)", "a"},
        MalformedCase{"HugeFontSize", R"({\rtf1 a\fs99999999999999999999 b\fs-4 c})", "abc"},
        MalformedCase{"DeepNesting", "{\\rtf1 a" + std::string(100000, '{') + "b", "a"},
        MalformedCase{"TruncatedHex", R"({\rtf1 a\'e)", "a"},
        MalformedCase{"BareQuoteAtEnd", R"({\rtf1 a\')", "a"},
        MalformedCase{"BadHexDigits", R"({\rtf1 a\'zzb})", "azzb"},
        MalformedCase{"UnicodeOutOfRange", R"({\rtf1 \u-65535 x\u99999999999 yz})",
                      "\uFFFD\uFFFDz"},
        MalformedCase{"LoneHighSurrogate", R"({\rtf1 \u-10179?x})", "\uFFFDx"},
        MalformedCase{"LoneLowSurrogate", R"({\rtf1 \u-8704?x})", "\uFFFDx"},
        MalformedCase{"HugeUnicodeSkip", R"({\rtf1\uc99999 \u65 abc}d)", "A"},
        MalformedCase{"BinaryPastEnd", R"({\rtf1 a\bin99999999999 bc})", "a"},
        MalformedCase{"MissingTableEntries", R"({\rtf1\cf99 a\f-5 b\f77 c\deff-3 d})", "abcd"},
        MalformedCase{"TrailingBackslash", "{\\rtf1 a\\", "a"},
        MalformedCase{"LongControlWord", "{\\rtf1 a\\" + std::string(100000, 'x') + " b}", "ab"},
        MalformedCase{"LongFontName",
                      "{\\rtf1{\\fonttbl{\\f0 " + std::string(100000, 'F') + ";}}\\f0 a}", "a"},
        MalformedCase{"ControlBytes", std::string("{\\rtf1 a\0\x01\x7f b}", 14), "a\x7f b"},
        MalformedCase{"OnlyBraces", "}}}{{{", ""},
        MalformedCase{"LoneLeadBytes", R"({\rtf1\ansicpg936 a\'c4{b}\'c4\u120?\'c4)",
                      "a\uFFFDb\uFFFDx\uFFFD"},
        MalformedCase{"CutUtf8Sequence", R"({\rtf1\ansicpg65001 a\'e6\'97b\'f0\'9f\'98\'80\'c3})",
                      "a\uFFFDb😀\uFFFD"},
        MalformedCase{"UnknownCodePages",
                      R"({\rtf1\ansicpg99999 \'e9{\fonttbl{\f0\cpg-3 A;}}\f0\'e9})", "éé"},
        MalformedCase{"FieldsAndNotesUnclosed",
                      R"({\rtf1 a{\field{\*\fldinst MACROBUTTON m t}{\footnote n)", "a\nn"}));

// An unclosed group, nesting a thousand deep and a cut hex escape each make wellFormed false, even
// though text is still returned; a closed group makes it true.
TEST(RtfReader, ReportsStructuralFaults) {
  EXPECT_FALSE(readRtf(R"({\rtf1 abc)").wellFormed);
  EXPECT_FALSE(readRtf("{\\rtf1 " + std::string(1000, '{')).wellFormed);
  EXPECT_FALSE(readRtf(R"({\rtf1 a\'e)").wellFormed);
  EXPECT_TRUE(readRtf(R"({\rtf1 a})").wellFormed);
}

// Only a case-sensitive "{\rtf" at the very first byte counts; those five characters alone are
// enough, and leading whitespace or an empty input is rejected.
TEST(RtfReader, RecognisesRtfByItsOpening) {
  EXPECT_TRUE(looksLikeRtf("{\\rtf1\\ansi x}"));
  EXPECT_TRUE(looksLikeRtf("{\\rtf"));
  EXPECT_FALSE(looksLikeRtf(" {\\rtf1}"));
  EXPECT_FALSE(looksLikeRtf("{\\RTF1}"));
  EXPECT_FALSE(looksLikeRtf(""));
}

}  // namespace
}  // namespace vcl::richtext
