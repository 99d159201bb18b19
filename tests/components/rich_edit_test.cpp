/*
 * Tests the rich edit component: how typed text splits into lines and saves with CR LF, how loaded
 * bytes are read as Windows-1252, UTF-8, UTF-16 or RTF and written back, how selections clamp, and
 * how clipboard commands, formatting and observers follow edits. Each test gets a fresh TRichEdit
 * from the fixture, holding its design text, together with an in-memory clipboard. Table-driven
 * suites feed their cases through gtest parameters, each case named by its own PrintTo. Most tests
 * end on isConsistent, so each operation must also leave the component's own indexes in agreement
 * with its text.
 */
#include "components/rich_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vcl {
namespace {

using richtext::TextEncoding;

// The clipboard as the editor sees it: text in, text out.
class TextClipboard : public ClipboardPort {
 public:
  // Returns what setText last stored, so the clipboard starts empty and a paste before any copy
  // gets an empty string.
  std::string text() override { return text_; }
  void setText(const std::string& text) override { text_ = text; }

 private:
  std::string text_;
};

// Keeps every property name the component reports, in order, so a test can compare the whole
// sequence of notifications, repeats included.
class Recorder : public ComponentObserver {
 public:
  void propertyChanged(TComponent&, std::string_view property) override {
    seen.emplace_back(property);
  }
  std::vector<std::string> seen;
};

// Copies Lines() into a vector so that gtest can compare and print all the lines in one assertion.
std::vector<std::string> linesOf(const TRichEdit& edit) {
  std::vector<std::string> lines;
  for (int i = 0; i < edit.Lines().Count(); ++i)
    lines.push_back(edit.Lines()[i]);
  return lines;
}

class RichEditTest : public testing::Test {
 protected:
  // The component's name is also its first text, as StartsWithItsDesignLine checks.
  TRichEdit edit{"RichEdit1", nullptr, 0, 0, 200, 100};
  TextClipboard clipboard;
};

TEST_F(RichEditTest, StartsWithItsDesignLine) {
  EXPECT_EQ(edit.Text(), "RichEdit1");
  EXPECT_EQ(linesOf(edit), std::vector<std::string>{"RichEdit1"});
  EXPECT_TRUE(edit.isConsistent());
}

struct LineCase {
  const char* name;
  std::string typed;
  std::vector<std::string> lines;
  std::string saved;
};

// Gives the case its name in test output instead of a dump of its fields.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class RichEditLinesTest : public RichEditTest, public testing::WithParamInterface<LineCase> {};

// Every saved line, the last one included, ends with CR LF, so "a\rb" gives the lines a and b and
// saves as "a\r\nb\r\n".
TEST_P(RichEditLinesTest, CountsLinesAndSavesEachWithCrLf) {
  edit.SetText(GetParam().typed);
  EXPECT_EQ(linesOf(edit), GetParam().lines);
  EXPECT_EQ(edit.EncodeLines(), GetParam().saved);
  EXPECT_TRUE(edit.isConsistent());
}

// CR, LF and CR LF each count as one break. A final break adds no line ("a\rb\r" has two lines),
// yet "\n\n" has two empty lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, RichEditLinesTest,
    testing::Values(LineCase{"Empty", "", {}, ""}, LineCase{"OneBreak", "\r", {""}, "\r\n"},
                    LineCase{"TwoLines", "a\rb", {"a", "b"}, "a\r\nb\r\n"},
                    LineCase{"FinalBreakAddsNoLine", "a\rb\r", {"a", "b"}, "a\r\nb\r\n"},
                    LineCase{"EmptyLineInside", "a\r\rb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
                    LineCase{"TwoBreaks", "\n\n", {"", ""}, "\r\n\r\n"},
                    LineCase{"MixedBreaks", "a\nb\r\nc", {"a", "b", "c"}, "a\r\nb\r\nc\r\n"}));

struct RoundTripCase {
  const char* name;
  std::string bytes;
  TextEncoding encoding;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.name;
}

class RichEditRoundTripTest : public RichEditTest,
                              public testing::WithParamInterface<RoundTripCase> {};

// From the bytes, and from the buffer the show command read them into.
TEST_P(RichEditRoundTripTest, LoadThenSaveGivesTheSameBytes) {
  // Encoding() reports what the load detected, and EncodeLines writes the text back in that same
  // encoding.
  ASSERT_TRUE(edit.LoadFromBytes(GetParam().bytes));
  EXPECT_EQ(edit.Encoding(), GetParam().encoding);
  EXPECT_EQ(edit.EncodeLines(), GetParam().bytes);
  EXPECT_TRUE(edit.isConsistent());
  // A second editor fed the same bytes as a buffer of its own must reach the same text, encoding
  // and saved bytes as the first.
  TRichEdit fromBuffer("RichEdit1", nullptr, 0, 0, 100, 100);
  ASSERT_TRUE(fromBuffer.LoadFromBuffer(std::string(GetParam().bytes)));
  EXPECT_EQ(fromBuffer.Text(), edit.Text());
  EXPECT_EQ(fromBuffer.Encoding(), GetParam().encoding);
  EXPECT_EQ(fromBuffer.EncodeLines(), GetParam().bytes);
  EXPECT_TRUE(fromBuffer.isConsistent());
}

// Valid UTF-8, pure ASCII and the empty text included, reads as UTF-8. Bytes that fit no Unicode
// form fall back to Windows-1252, so BinaryBytes, zero byte and all, comes back whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, RichEditRoundTripTest,
    testing::Values(RoundTripCase{"Windows1252",
                                  "Ch\xe8re Am\xe9lie,\r\n\x80 10 \x96 \x9c\x81\x8d\r\n\r\n",
                                  TextEncoding::Windows1252},
                    RoundTripCase{"Utf8", "Chère Amélie,\r\n€ 10 – œ\r\n\r\n", TextEncoding::Utf8},
                    RoundTripCase{"Ascii", "Lettre\r\n", TextEncoding::Utf8},
                    RoundTripCase{"Empty", "", TextEncoding::Utf8},
                    RoundTripCase{"BinaryBytes", std::string("\0\x01\xff\xfe\r\n", 6),
                                  TextEncoding::Windows1252},
                    RoundTripCase{"Utf8WithMark", "\xEF\xBB\xBFÉté\r\n", TextEncoding::Utf8Bom},
                    // "Aé€😀" and a line break, each order, after its mark.
                    RoundTripCase{"Utf16LE",
                                  std::string("\xFF\xFE"
                                              "A\0\xE9\0\xAC\x20\x3D\xD8\x00\xDE\r\0\n\0",
                                              16),
                                  TextEncoding::Utf16LE},
                    RoundTripCase{"Utf16BE",
                                  std::string("\xFE\xFF"
                                              "\0A\0\xE9\x20\xAC\xD8\x3D\xDE\x00\0\r\0\n",
                                              16),
                                  TextEncoding::Utf16BE},
                    // A mark before what is not UTF-16 (odd length, lone
                    // surrogate) or not UTF-8: each byte kept as Windows-1252.
                    RoundTripCase{"MarkThenOddLength",
                                  std::string("\xFF\xFE"
                                              "A\0B\r\n",
                                              7),
                                  TextEncoding::Windows1252},
                    RoundTripCase{"MarkThenLoneSurrogate",
                                  std::string("\xFF\xFE\x3D\xD8"
                                              "A\0\r\n",
                                              8),
                                  TextEncoding::Windows1252},
                    // UTF-8 but for a stray byte (a mark, a character cut
                    // short): each stray byte goes back as itself.
                    RoundTripCase{"Utf8MarkThenLatin1",
                                  "\xEF\xBB\xBF"
                                  "caf\xe9\r\n",
                                  TextEncoding::Utf8Bom},
                    RoundTripCase{"Utf8CutInACharacter", "num\xC3\xA9ro\r\nn\xE2\x82\r\n",
                                  TextEncoding::Utf8}));

TEST_F(RichEditTest, Utf16IsShownAsItsCharacters) {
  ASSERT_TRUE(
      edit.LoadFromBytes(std::string("\xFF\xFE"
                                     "A\0\r\0\n\0\xE9\0",
                                     10)));
  // The byte order mark is not part of the text, and the UTF-16 CR LF pair becomes a single "\n".
  EXPECT_EQ(edit.Text(), "A\né");
}

// A character the text's encoding lacks, typed into a Windows-1252 text or
// an RTF document, saves the whole text in UTF-8 instead of as '?'; one the
// code page has keeps it.
TEST_F(RichEditTest, TypedCharactersTheEncodingLacksSaveTheTextInUtf8) {
  // Both loads give "café" in Windows-1252, and positions count code points, so 4 is just after
  // the é.
  for (const std::string loaded : {"caf\xe9\r\n", R"({\rtf1\ansi caf\'e9\par})"}) {
    ASSERT_TRUE(edit.LoadFromBytes(loaded));
    edit.userReplace(4, 0, " \xe2\x82\xac");  // " €"
    // The euro sign exists in Windows-1252, so this save keeps the code page.
    EXPECT_EQ(edit.EncodeLines(), "caf\xe9 \x80\r\n") << loaded;
    // Position 6 falls after the " €" just inserted (4 + 2). None of these characters is in
    // Windows-1252, so the whole text switches to UTF-8.
    edit.userReplace(6, 0, " Ω → ł ✓");
    EXPECT_EQ(edit.Encoding(), TextEncoding::Utf8);
    EXPECT_EQ(edit.EncodeLines(), "café € Ω → ł ✓\r\n") << loaded;
  }
}

TEST_F(RichEditTest, LoadsPlainTextLineEndsOfEveryKind) {
  // The last line has no break of its own, yet it is still a line and saves with CR LF like the
  // others.
  ASSERT_TRUE(edit.LoadFromBytes("un\r\ndeux\ntrois\rquatre"));
  EXPECT_EQ(linesOf(edit), (std::vector<std::string>{"un", "deux", "trois", "quatre"}));
  EXPECT_EQ(edit.EncodeLines(), "un\r\ndeux\r\ntrois\r\nquatre\r\n");
}

TEST_F(RichEditTest, RtfIsShownFormattedAndSavedAsPlainLines) {
  // The bold group becomes a first run of 5 characters, the \'e9 escape becomes é and each \par
  // becomes "\n". Every character fits Windows-1252, so the lines save in it.
  ASSERT_TRUE(edit.LoadFromBytes(R"({\rtf1\ansi {\b Titre}\par caf\'e9\par})"));
  EXPECT_EQ(edit.Text(), "Titre\ncafé\n");
  ASSERT_EQ(edit.Runs().size(), 2u);
  EXPECT_TRUE(edit.Runs()[0].format.bold);
  EXPECT_EQ(edit.Runs()[0].length, 5);
  EXPECT_EQ(edit.Encoding(), TextEncoding::Windows1252);
  EXPECT_EQ(edit.EncodeLines(), "Titre\r\ncaf\xe9\r\n");
}

// A picture stands in the text as one character of its own format, which
// typed text never takes; it is no character of the saved lines. Word writes
// a PNG for readers that take it and a metafile for the others.
TEST_F(RichEditTest, RtfPicturesStandInTheTextButAreNotSaved) {
  // The PNG comes from the shppict group, and the nonshppict alternative is skipped. The raw JPEG
  // after \bin2 gives the second picture, so the text holds two U+FFFC characters.
  ASSERT_TRUE(edit.LoadFromBytes(
      R"({\rtf1\ansi avant {\*\shppict{\pict\pngblip\picwgoal300\pichgoal150\picscalex50 89504e)"
      R"(470d0a}}{\nonshppict{\pict\wmetafile8 0100}})"
      "{\\pict\\jpegblip\\bin2 \xff\xd8}apr\\'e8s\\par}"));
  EXPECT_EQ(edit.Text(), "avant \uFFFC\uFFFCaprès\n");
  const auto& runs = edit.Runs();
  // The runs are "avant ", the PNG, the JPEG and "après\n". The expected sizes fit 15 twips to a
  // pixel with the 50 percent horizontal scale: 300 / 15 * 0.5 = 10 and 150 / 15 = 10.
  ASSERT_EQ(runs.size(), 4u);
  const auto& png = runs[1].format.picture;
  ASSERT_TRUE(png);
  EXPECT_EQ(png->kind, richtext::EmbeddedPicture::Kind::Png);
  EXPECT_EQ(png->data, "\x89PNG\r\n");
  EXPECT_EQ(png->width, 10);
  EXPECT_EQ(png->height, 10);
  ASSERT_TRUE(runs[2].format.picture);
  EXPECT_EQ(runs[2].format.picture->data, "\xff\xd8");
  EXPECT_EQ(edit.Lines()[0], "avant après");
  EXPECT_EQ(edit.Encoding(), TextEncoding::Windows1252);
  EXPECT_EQ(edit.EncodeLines(), "avant apr\xe8s\r\n");
  edit.userReplace(7, 0, "x");  // after the first picture
  // "avant " is 6 characters and the picture one more, so the x lands at 7. It takes a run of its
  // own without the picture format, and that run now sits between the two pictures.
  EXPECT_FALSE(edit.Runs()[2].format.picture);
  EXPECT_EQ(edit.Lines()[0], "avant xaprès");
  EXPECT_TRUE(edit.isConsistent());
}

TEST_F(RichEditTest, RtfWithCharactersBeyondWindows1252IsSavedAsUtf8) {
  ASSERT_TRUE(edit.LoadFromBytes(R"({\rtf1 \u1046?})"));
  EXPECT_EQ(edit.Encoding(), TextEncoding::Utf8);
  EXPECT_EQ(edit.EncodeLines(), "Ж\r\n");
}

TEST_F(RichEditTest, RefusesContentOverTheSizeLimit) {
  // The text in place must survive a load of one byte past the limit that is refused.
  edit.SetText("garde");
  EXPECT_FALSE(edit.LoadFromBytes(std::string(kMaxRichEditFileSize + 1, 'x')));
  EXPECT_EQ(edit.Text(), "garde");
}

struct SelectionCase {
  int start, length;
  int selStart, selLength;
  std::string selText;
};

void PrintTo(const SelectionCase& c, std::ostream* os) {
  *os << "start " << c.start << " length " << c.length;
}

class RichEditSelectionTest : public RichEditTest,
                              public testing::WithParamInterface<SelectionCase> {};

TEST_P(RichEditSelectionTest, ClampsToTheTextInCodePoints) {
  edit.SetText("héllo\rwörld");  // 11 code points, the break counting one
  const SelectionCase& c = GetParam();
  // The start is clamped to 0..11 and the end to the text's end, and a negative length selects
  // backwards: start 5 with length -2 gives start 3, length 2, while 9 with length 10 keeps only
  // 2.
  edit.SetSelection(c.start, c.length);
  EXPECT_EQ(edit.SelStart(), c.selStart);
  EXPECT_EQ(edit.SelLength(), c.selLength);
  EXPECT_EQ(edit.SelText(), c.selText);
  EXPECT_TRUE(edit.isConsistent());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RichEditSelectionTest,
    testing::Values(SelectionCase{0, 0, 0, 0, ""}, SelectionCase{1, 3, 1, 3, "éll"},
                    SelectionCase{4, 3, 4, 3, "o\nw"}, SelectionCase{0, 11, 0, 11, "héllo\nwörld"},
                    SelectionCase{-5, 2, 0, 2, "hé"}, SelectionCase{20, 5, 11, 0, ""},
                    SelectionCase{9, 10, 9, 2, "ld"}, SelectionCase{5, -2, 3, 2, "lo"}));

TEST_F(RichEditTest, CutThenPasteRestoresTheText) {
  // The CR is stored as "\n", so the selection from 1 of length 3 is "\nbc", crossing the break.
  edit.SetText("a\rbcd\ré");
  edit.SetSelection(1, 3);
  edit.CutToClipboard(clipboard);
  EXPECT_EQ(clipboard.text(), "\nbc");
  EXPECT_EQ(edit.Text(), "ad\né");
  EXPECT_EQ(edit.SelStart(), 1);
  EXPECT_EQ(edit.SelLength(), 0);
  edit.PasteFromClipboard(clipboard);
  EXPECT_EQ(edit.Text(), "a\nbcd\né");
  // After a paste the caret sits just past the pasted text: 1 + 3 = 4.
  EXPECT_EQ(edit.SelStart(), 4);
  EXPECT_TRUE(edit.isConsistent());
}

TEST_F(RichEditTest, ClipboardCommandsWithNothingToDoChangeNothing) {
  edit.SetText("abc");
  clipboard.setText("kept");
  // With an empty selection, both copy and cut leave the clipboard as it was.
  edit.SetSelection(1, 0);
  edit.CopyToClipboard(clipboard);
  edit.CutToClipboard(clipboard);
  EXPECT_EQ(clipboard.text(), "kept");
  EXPECT_EQ(edit.Text(), "abc");

  clipboard.setText("");
  edit.SetSelection(0, 2);
  // An empty clipboard changes neither the text nor the selection.
  edit.PasteFromClipboard(clipboard);
  EXPECT_EQ(edit.Text(), "abc");
  EXPECT_EQ(edit.SelLength(), 2);
}

TEST_F(RichEditTest, PasteReplacesTheSelectionAndTakesCrLfAsOneBreak) {
  edit.SetText("abcdef");
  edit.SetSelection(2, 2);
  edit.CopyToClipboard(clipboard);
  EXPECT_EQ(clipboard.text(), "cd");
  clipboard.setText("X\r\nY");
  edit.PasteFromClipboard(clipboard);
  EXPECT_EQ(edit.Text(), "abX\nYef");
  // "X\r\nY" arrives as three code points, so the caret ends at 2 + 3 = 5 and the text has two
  // lines.
  EXPECT_EQ(edit.SelStart(), 5);
  EXPECT_EQ(edit.Lines().Count(), 2);
}

TEST_F(RichEditTest, EditsKeepTheFormattingAroundThem) {
  // Three runs to start: bold "ab", italic "cd" and plain "ef".
  ASSERT_TRUE(edit.LoadFromBytes(R"({\rtf1 {\b ab}{\i cd}ef})"));
  edit.userReplace(1, 0, "X");  // inside the bold run
  edit.userReplace(0, 0, "Y");  // at the start: takes the first character's format
  EXPECT_EQ(edit.Text(), "YaXbcdef");
  ASSERT_EQ(edit.Runs().size(), 3u);
  // Both insertions went into the bold run, which grows to "YaXb", four characters.
  EXPECT_EQ(edit.Runs()[0].length, 4);
  EXPECT_TRUE(edit.Runs()[0].format.bold);
  // Removing "Xbcd" empties the italic run, which disappears, and leaves bold "Ya" before plain
  // "ef".
  edit.userReplace(2, 4, "");  // across the bold and italic runs
  EXPECT_EQ(edit.Text(), "Yaef");
  ASSERT_EQ(edit.Runs().size(), 2u);
  EXPECT_EQ(edit.Runs()[0].length, 2);
  EXPECT_FALSE(edit.Runs()[1].format.italic);
  edit.userReplace(2, 0, "Z");  // after the bold run: continues it
  EXPECT_EQ(edit.Runs()[0].length, 3);
  EXPECT_TRUE(edit.isConsistent());
  // Clearing leaves no runs and no lines at all, not even one empty line.
  edit.Clear();
  EXPECT_EQ(edit.Text(), "");
  EXPECT_TRUE(edit.Runs().empty());
  EXPECT_EQ(edit.Lines().Count(), 0);
}

TEST_F(RichEditTest, TellsObserversOfRealChangesOnly) {
  Recorder recorder;
  edit.addObserver(&recorder);
  // A new text reports Text, then Lines, then Selection.
  edit.SetText("a\rb");
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"Text", "Lines", "Selection"}));
  recorder.seen.clear();
  // The caret is already at 3, the end of the text, and 99 clamps to that same 3, so neither call
  // reports anything.
  edit.SetSelection(3, 0);
  edit.SetSelection(99, 0);
  EXPECT_TRUE(recorder.seen.empty());
  edit.SetSelection(0, 1);
  // The selection change reports first, then the replacement reports Text and the caret's move
  // after the "c".
  edit.userReplace(0, 1, "c");
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"Selection", "Text", "Selection"}));
  edit.removeObserver(&recorder);
}

TEST_F(RichEditTest, TypedInvalidUtf8BecomesReplacementCharacters) {
  edit.SetText(
      "a\xff"
      "b");
  // The stray 0xFF byte, not valid UTF-8, becomes one U+FFFD, and the letters around it are kept.
  EXPECT_EQ(edit.Text(), "a\uFFFDb");
  EXPECT_TRUE(edit.isConsistent());
}

}  // namespace
}  // namespace vcl
