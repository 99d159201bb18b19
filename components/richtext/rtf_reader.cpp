#include "components/richtext/rtf_reader.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <locale.h>
#include <wctype.h>

#include "components/richtext/code_pages.h"
#include "components/richtext/numbering.h"
#include "components/richtext/rtf_lists.h"
#include "components/richtext/symbol_fonts.h"
#include "components/richtext/text_codec.h"
#include "platform/text.h"

namespace vcl::richtext {

namespace {

// Where the characters of a group go: the text, the notes after it, or no
// shown text (tables, list definitions, field instructions, the properties of
// shapes and of nested table rows, skipped groups).
enum class Destination {
  Text,
  Note,
  Endnote,
  ListText,
  Picture,
  Skip,
  ListTable,
  LevelText,
  ListOverrides,
  FontTable,
  ColorTable,
  FieldInstruction,
  ShapeProperties,
  NestedRow
};

constexpr int kDefaultHalfPoints = 24;
constexpr int kMaxHalfPoints = 3276;
constexpr std::size_t kMaxFontNameBytes = 256;
constexpr std::size_t kMaxWordLength = 32;

// Destinations whose content is not part of the visible text (sorted).
constexpr std::array<std::string_view, 98> kSkippedDestinations = {
    "annotation",  "atnauthor",  "atndate",   "atnicn",       "atnid",        "atnparent",
    "atnref",      "atntime",    "atrfend",   "atrfstart",    "author",       "background",
    "bkmkend",     "bkmkstart",  "blipuid",   "buptim",       "category",     "colorschememapping",
    "comment",     "company",    "creatim",   "datafield",    "datastore",    "defchp",
    "defpap",      "doccomm",    "docvar",    "factoidname",  "falt",         "fchars",
    "ffdeftext",   "ffentrymcr", "ffexitmcr", "ffformat",     "ffhelptext",   "ffl",
    "ffname",      "ffstattext", "file",      "filetbl",      "fldtype",      "fname",
    "fontemb",     "fontfile",   "footer",    "footerf",      "footerl",      "footerr",
    "formfield",   "ftncn",      "ftnsep",    "ftnsepc",      "generator",    "gridtbl",
    "header",      "headerf",    "headerl",   "headerr",      "hlfr",         "hlinkbase",
    "hlloc",       "hlsrc",      "info",      "keywords",     "latentstyles", "lchars",
    "listpicture", "manager",    "mmathPr",   "nonesttables", "nonshppict",   "objdata",
    "object",      "operator",   "panose",    "pn",           "printim",      "private",
    "propname",    "revtbl",     "revtim",    "rsidtbl",      "shprslt",      "sn",
    "sp",          "stylesheet", "subject",   "sv",           "tc",           "template",
    "themedata",   "title",      "txe",       "ud",           "userprops",    "wgrffmtfilter",
    "xe",          "xmlnstbl"};
static_assert(std::is_sorted(kSkippedDestinations.begin(), kSkippedDestinations.end()));

bool isSkippedDestination(std::string_view word) {
  return std::binary_search(kSkippedDestinations.begin(), kSkippedDestinations.end(), word);
}

bool isUnderlineOn(std::string_view word) {
  static constexpr std::array<std::string_view, 17> kWords = {
      "ul",         "uld",       "uldash",     "uldashd", "uldashdd", "uldb",
      "ulhwave",    "ulldash",   "ulth",       "ulthd",   "ulthdash", "ulthdashd",
      "ulthdashdd", "ulthldash", "ululdbwave", "ulw",     "ulwave"};
  return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

struct GroupState {
  Destination destination = Destination::Text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool hidden = false;
  bool caps = false;
  int font = -1;  // -1: the document's default font
  // The font of double-byte characters (\dbch\afN), as East Asian systems write.
  bool doubleByteClass = false;
  int doubleByteFont = -1;
  int halfPoints = kDefaultHalfPoints;
  int color = -1;  // -1: the automatic colour
  int unicodeSkip = 1;
  // The paragraph's list (\ls, 0: none) and level in it (\ilvl).
  int listOverride = 0;
  int listLevel = 0;
};

struct Font {
  std::string name;
  int codePage = 0;  // 0: the document's
  SymbolFont symbol = SymbolFont::None;
};

// A field being read: its instruction, and whether its result showed anything.
struct Field {
  std::size_t depth = 0;  // nesting of the field's group
  std::string instruction;
  bool hasResult = false;
};

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

char32_t toUpper(char32_t cp) {
  if (cp < 0x80)
    return static_cast<unsigned char>(platform::upperAZ(static_cast<char>(cp)));
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (utf8 == nullptr)
    return cp;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), utf8));
}

// Splits a field instruction into its words; quoted words keep their spaces.
std::vector<std::string> instructionWords(std::string_view instruction) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < instruction.size()) {
    while (i < instruction.size() && instruction[i] == ' ')
      ++i;
    if (i == instruction.size())
      break;
    std::string word;
    if (instruction[i] == '"') {
      const std::size_t close = instruction.find('"', i + 1);
      const std::size_t stop = close == std::string_view::npos ? instruction.size() : close;
      word = instruction.substr(i + 1, stop - i - 1);
      i = std::min(stop + 1, instruction.size());
    } else {
      const std::size_t stop = std::min(instruction.find(' ', i), instruction.size());
      word = instruction.substr(i, stop - i);
      i = stop;
    }
    words.push_back(std::move(word));
  }
  return words;
}

// Where the rest of an instruction starts after its first `count` words.
std::string_view instructionAfter(std::string_view instruction, int count) {
  std::size_t i = 0;
  for (int n = 0; n < count && i < instruction.size(); ++n) {
    while (i < instruction.size() && instruction[i] == ' ')
      ++i;
    const std::size_t stop = instruction.find(' ', i);
    i = stop == std::string_view::npos ? instruction.size() : stop;
  }
  const std::size_t first = instruction.find_first_not_of(' ', i);
  if (first == std::string_view::npos)
    return {};
  return instruction.substr(first, instruction.find_last_not_of(' ') + 1 - first);
}

// The words that stand for one character: breaks, tabs and typographic signs.
char32_t characterOfWord(std::string_view word) {
  static constexpr std::pair<std::string_view, char32_t> kWords[] = {
      {"par", '\n'},       {"line", '\n'},     {"sect", '\n'},        {"page", '\n'},
      {"row", '\n'},       {"nestrow", '\n'},  {"tab", '\t'},         {"cell", '\t'},
      {"nestcell", '\t'},  {"emdash", 0x2014}, {"endash", 0x2013},    {"bullet", 0x2022},
      {"lquote", 0x2018},  {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D},
      {"emspace", 0x2003}, {"enspace", 0x2002}};
  for (const auto& [name, cp] : kWords) {
    if (word == name)
      return cp;
  }
  return 0;
}

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  RtfReadResult run() {
    while (pos_ < in_.size() && !stopped_) {
      const char c = in_[pos_++];
      switch (c) {
        case '{':
          openGroup();
          break;
        case '}':
          closeGroup();
          break;
        case '\\':
          controlSequence();
          break;
        case '\r':
        case '\n':
          break;
        default:
          if (state().destination == Destination::Picture) {
            pictureHexDigit(c);
            break;
          }
          if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            break;
          textByte(static_cast<unsigned char>(c));
          break;
      }
    }
    if (!stack_.empty())
      result_.wellFormed = false;
    flushSurrogate();
    flushLead();
    appendNotes();
    return std::move(result_);
  }

 private:
  GroupState& state() { return stack_.empty() ? outside_ : stack_.back(); }

  // The destination of the group around the current one.
  Destination parentDestination() const {
    return stack_.size() >= 2 ? stack_[stack_.size() - 2].destination : Destination::Skip;
  }

  static bool isShown(Destination d) {
    return d == Destination::Text || d == Destination::Note || d == Destination::Endnote;
  }

  void markDirty() {
    formatDirty_ = true;
    decoderDirty_ = true;
  }

  void openGroup() {
    skip_ = 0;
    flushSurrogate();
    flushLead();
    if (stack_.size() >= static_cast<std::size_t>(kMaxRtfNesting)) {
      result_.wellFormed = false;
      stopped_ = true;
      return;
    }
    // The outermost group is the document's text; inner groups inherit.
    stack_.push_back(stack_.empty() ? GroupState{} : stack_.back());
    markDirty();
  }

  void closeGroup() {
    skip_ = 0;
    flushSurrogate();
    flushLead();
    if (stack_.empty()) {
      result_.wellFormed = false;
      stopped_ = true;
      return;
    }
    if (state().destination == Destination::FontTable)
      endFontEntry();
    const bool picture = state().destination == Destination::Picture;
    const bool endsField = !fields_.empty() && fields_.back().depth == stack_.size();
    stack_.pop_back();
    markDirty();
    if (picture && !stack_.empty())
      emitPicture();
    if (endsField)
      endField();
    // The document ends with its outermost group.
    if (stack_.empty())
      stopped_ = true;
  }

  void controlSequence() {
    if (pos_ >= in_.size()) {
      result_.wellFormed = false;
      return;
    }
    const char c = in_[pos_];
    if (isLetter(c)) {
      controlWord();
      return;
    }
    ++pos_;
    switch (c) {
      case '\'': {
        const int hi = pos_ < in_.size() ? hexValue(in_[pos_]) : -1;
        const int lo = pos_ + 1 < in_.size() ? hexValue(in_[pos_ + 1]) : -1;
        if (hi < 0 || lo < 0) {
          // A truncated escape stands for no character; its one digit goes with it.
          if (hi >= 0)
            ++pos_;
          result_.wellFormed = false;
          return;
        }
        pos_ += 2;
        textByte(static_cast<unsigned char>(hi * 16 + lo));
        break;
      }
      case '\\':
      case '{':
      case '}':
        textByte(static_cast<unsigned char>(c));
        break;
      case '~':
        character(0x00A0);
        break;
      case '_':
        character(0x2011);
        break;
      case '-':
        character(0x00AD);  // an optional hyphen, shown where a line breaks
        break;
      case '*':
        // An optional destination this reader does not know: skip its group.
        if (!stack_.empty())
          state().destination = Destination::Skip;
        break;
      case '\r':
      case '\n':
        character('\n');
        break;
      default:  // \| \: and unknown symbols show nothing
        flushLead();
        consumeSkip();
        break;
    }
  }

  void controlWord() {
    const std::size_t begin = pos_;
    while (pos_ < in_.size() && isLetter(in_[pos_]))
      ++pos_;
    const std::string_view word = in_.substr(begin, std::min(pos_ - begin, kMaxWordLength));
    bool hasParam = false;
    std::int64_t param = 0;
    bool negative = false;
    if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && isDigit(in_[pos_ + 1])) {
      negative = true;
      ++pos_;
    }
    while (pos_ < in_.size() && isDigit(in_[pos_])) {
      hasParam = true;
      param = std::min<std::int64_t>(param * 10 + (in_[pos_] - '0'), 0x7FFFFFFF);
      ++pos_;
    }
    if (pos_ < in_.size() && in_[pos_] == ' ')
      ++pos_;
    if (negative)
      param = -param;
    flushLead();
    apply(word, hasParam, static_cast<int>(param));
  }

  // Words that start a destination whose text is shown somewhere; false for others.
  bool startsShownDestination(std::string_view word) {
    GroupState& s = state();
    const Destination parent = parentDestination();
    if (word == "footnote") {
      s.destination = isShown(parent) ? Destination::Note : Destination::Skip;
      noteStarts_ = s.destination == Destination::Note;
    } else if (word == "ftnalt") {
      if (s.destination == Destination::Note)
        s.destination = Destination::Endnote;
    } else if (word == "shp" || word == "shppict") {
      s.destination = parent;
    } else if (word == "pict") {
      s.destination = isShown(parent) ? Destination::Picture : Destination::Skip;
      picture_ = PictureBuild{};
    } else if (word == "shpinst" || word == "do") {
      // A shape's (or an older drawing object's) properties: only the text of
      // its text box shows.
      s.destination = isShown(parent) ? Destination::ShapeProperties : Destination::Skip;
    } else if (word == "shptxt" || word == "dptxbxtext") {
      const Destination shape =
          stack_.size() >= 3 ? stack_[stack_.size() - 3].destination : Destination::Skip;
      s.destination = parent == Destination::ShapeProperties ? shape : Destination::Skip;
    } else if (word == "nesttableprops") {
      // A nested row's properties, which hold the row's end.
      s.destination = isShown(parent) ? Destination::NestedRow : Destination::Skip;
    } else if (word == "fldinst") {
      const bool ownField = !fields_.empty() && fields_.back().depth + 1 == stack_.size();
      s.destination =
          ownField && isShown(parent) ? Destination::FieldInstruction : Destination::Skip;
    } else {
      return false;
    }
    markDirty();
    return true;
  }

  void apply(std::string_view word, bool hasParam, int param) {
    GroupState& s = state();
    if (word == "bin") {
      // Binary data: its bytes are neither text nor RTF, but may be a picture's.
      const std::size_t n =
          std::min(hasParam && param > 0 ? static_cast<std::size_t>(param) : 0, in_.size() - pos_);
      if (s.destination == Destination::Picture)
        picture_.data.append(in_.substr(pos_, n));
      pos_ += n;
      return;
    }
    if (s.destination == Destination::Picture) {
      pictureWord(word, param);
      return;
    }
    if (word == "u") {
      unicode(param);
      return;
    }
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (word == "nestrow" && s.destination == Destination::NestedRow) {
      emitIn(stack_[stack_.size() - 2], '\n');
      return;
    }
    if (startsShownDestination(word))
      return;
    if (word == "field") {
      if (isShown(s.destination) && !stack_.empty() && fields_.size() < kMaxOpenFields)
        fields_.push_back(Field{stack_.size(), {}, false});
    } else if (word == "listtable") {
      s.destination = Destination::ListTable;
    } else if (word == "listoverridetable") {
      s.destination = Destination::ListOverrides;
    } else if (s.destination == Destination::ListTable || s.destination == Destination::LevelText) {
      applyListWord(s, word, param);
    } else if (s.destination == Destination::ListOverrides) {
      lists_.overrideWord(word, param);
    } else if (word == "fonttbl") {
      s.destination = Destination::FontTable;
    } else if (word == "colortbl") {
      s.destination = Destination::ColorTable;
      colorSet_ = false;
    } else if (isSkippedDestination(word)) {
      s.destination = Destination::Skip;
    } else if (s.destination == Destination::FontTable) {
      applyFontEntry(word, param);
    } else if (s.destination == Destination::ColorTable) {
      applyColorEntry(word, param);
    } else if (!applyCharacterFormat(s, word, hasParam, param)) {
      applyDocumentWord(s, word, param);
    }
  }

  // Document settings, footnote numbers and the words that stand for a
  // character. Every other word (paragraph layout, other settings) changes
  // nothing shown.
  void applyDocumentWord(GroupState& s, std::string_view word, int param) {
    if (word == "deff") {
      defaultFont_ = param;
      markDirty();
    } else if (word == "ansicpg") {
      setDocumentCodePage(param);
    } else if (word == "pc") {
      setDocumentCodePage(437);
    } else if (word == "pca") {
      setDocumentCodePage(850);
    } else if (word == "mac") {
      setDocumentCodePage(10000);
    } else if (word == "chftn") {
      noteNumber(s.destination);
    } else if (applyNoteStyle(word, param) || applyParagraphWord(s, word, param)) {
      return;
    } else if (const char32_t cp = characterOfWord(word)) {
      emit(cp);
      if (word == "par" && s.destination == Destination::Text)
        paragraphStarts();
    }
  }

  // A note's number: at its reference in the text, the next note's, footnote
  // or endnote as the note says (\ftnalt) when it comes; inside the note, its
  // own. Footnotes and endnotes are counted apart, each in its own style.
  void noteNumber(Destination d) {
    if (d == Destination::Text) {
      if (endnoteAhead())
        emitText(numberText(endnoteStart_ + endnotes_.count++, endnotes_.style));
      else
        emitText(numberText(footnoteStart_ + footnotes_.count++, footnotes_.style));
    } else if (d == Destination::Endnote) {
      emitText(numberText(endnoteStart_ + std::max(endnotes_.count, 1) - 1, endnotes_.style));
    } else {
      emitText(numberText(footnoteStart_ + std::max(footnotes_.count, 1) - 1, footnotes_.style));
    }
  }

  // Whether the note that a reference stands for, the next \footnote group,
  // is an endnote: \ftnalt among the words right after \footnote. A
  // reference stands just before its note, so the look ahead stays short.
  bool endnoteAhead() const {
    const std::string_view ahead = in_.substr(pos_, 1024);
    const std::size_t at = ahead.find("\\footnote");
    if (at == std::string_view::npos)
      return false;
    std::size_t i = at + 9;
    while (i < ahead.size()) {
      const char c = ahead[i];
      if (c == ' ' || c == '\r' || c == '\n') {
        ++i;
        continue;
      }
      if (c != '\\' || i + 1 >= ahead.size() || !isLetter(ahead[i + 1]))
        return false;
      std::size_t end = i + 1;
      while (end < ahead.size() && isLetter(ahead[end]))
        ++end;
      if (ahead.substr(i + 1, end - i - 1) == "ftnalt")
        return true;
      while (end < ahead.size() && (isDigit(ahead[end]) || ahead[end] == '-'))
        ++end;
      i = end;
    }
    return false;
  }

  // The document's numbering of footnotes and endnotes; false for other words.
  bool applyNoteStyle(std::string_view word, int param) {
    static constexpr std::pair<std::string_view, NumberStyle> kStyles[] = {
        {"nar", NumberStyle::Arabic},       {"nalc", NumberStyle::LowerLetter},
        {"nauc", NumberStyle::UpperLetter}, {"nrlc", NumberStyle::LowerRoman},
        {"nruc", NumberStyle::UpperRoman},  {"nchi", NumberStyle::Symbols}};
    const bool endnote = word.starts_with("aftn");
    if (!endnote && !word.starts_with("ftn"))
      return false;
    const std::string_view rest = word.substr(endnote ? 4 : 3);
    if (rest == "start") {
      (endnote ? endnoteStart_ : footnoteStart_) = std::max(param, 1);
      return true;
    }
    for (const auto& [suffix, style] : kStyles) {
      if (rest == suffix) {
        (endnote ? endnotes_ : footnotes_).style = style;
        return true;
      }
    }
    return false;
  }

  // Paragraph words that say which list item a paragraph is; false for others.
  bool applyParagraphWord(GroupState& s, std::string_view word, int param) {
    if (word == "pard") {
      s.listOverride = 0;
      s.listLevel = 0;
    } else if (word == "ls") {
      s.listOverride = param;
    } else if (word == "ilvl") {
      s.listLevel = std::clamp(param, 0, RtfLists::kLevels - 1);
    } else if (word == "listtext") {
      // The item's number as the writer gave it, kept until the item's text.
      if (isShown(s.destination)) {
        s.destination = Destination::ListText;
        listText_.clear();
        listTextPending_ = true;
      }
    } else {
      return false;
    }
    return true;
  }

  void paragraphStarts() {
    paragraphStart_ = true;
    listTextPending_ = false;
    listText_.clear();
  }

  // Before an item's first character: its number as the writer gave it, or,
  // where that holds nothing visible (as some writers leave it), the number
  // its list's definition gives.
  void showItemNumber(const GroupState& s) {
    const bool start = paragraphStart_ || listTextPending_;
    paragraphStart_ = false;
    listTextPending_ = false;
    std::u32string number = std::move(listText_);
    listText_.clear();
    const bool given =
        std::any_of(number.begin(), number.end(), [](char32_t c) { return c != ' ' && c != '\t'; });
    if (start && !given && s.listOverride != 0) {
      std::u32string defined = lists_.nextItem(s.listOverride, s.listLevel);
      if (!defined.empty())
        number = std::move(defined);
    }
    for (const char32_t c : number)
      emitIn(s, c);
  }

  // Words of the list table: lists, their levels, and the text of each level.
  void applyListWord(GroupState& s, std::string_view word, int param) {
    if (word == "list" && s.destination == Destination::ListTable) {
      lists_.startList();
    } else if (word == "listlevel") {
      lists_.startLevel();
    } else if (word == "leveltext") {
      s.destination = Destination::LevelText;
    } else if (word == "levelnumbers" || word == "listname") {
      s.destination = Destination::Skip;
    } else {
      lists_.tableWord(word, param);
    }
  }

  void applyFontEntry(std::string_view word, int param) {
    if (word == "f") {
      fontEntry_ = param;
      fontEntryCodePage_ = 0;
    } else if (word == "fcharset") {
      fontEntryCodePage_ = codePageOfCharset(param);
    } else if (word == "cpg") {
      fontEntryCodePage_ = std::max(param, 0);
    }
    decoderDirty_ = true;
  }

  void applyColorEntry(std::string_view word, int param) {
    int* channel = word == "red"     ? &red_
                   : word == "green" ? &green_
                   : word == "blue"  ? &blue_
                                     : nullptr;
    if (channel != nullptr) {
      *channel = std::clamp(param, 0, 255);
      colorSet_ = true;
    }
  }

  // The words of character formatting; false for any other word.
  bool applyCharacterFormat(GroupState& s, std::string_view word, bool hasParam, int param) {
    const bool on = !hasParam || param != 0;
    if (word == "b") {
      setFormat(s.bold, on);
    } else if (word == "i") {
      setFormat(s.italic, on);
    } else if (isUnderlineOn(word)) {
      setFormat(s.underline, on);
    } else if (word == "ulnone") {
      setFormat(s.underline, false);
    } else if (word == "v") {
      s.hidden = on;
    } else if (word == "caps" || word == "scaps") {  // small capitals shown as capitals
      s.caps = on;
    } else if (word == "f") {
      setFormat(s.font, param);
      decoderDirty_ = true;
    } else if (word == "loch" || word == "hich" || word == "dbch") {
      s.doubleByteClass = word == "dbch";
    } else if (word == "af") {
      if (s.doubleByteClass) {
        s.doubleByteFont = param;
        decoderDirty_ = true;
      }
    } else if (word == "fs") {
      setFormat(s.halfPoints,
                hasParam && param > 0 ? std::min(param, kMaxHalfPoints) : kDefaultHalfPoints);
    } else if (word == "cf") {
      setFormat(s.color, std::max(param, -1));
    } else if (word == "plain") {
      const GroupState keep = s;
      s = GroupState{};
      s.destination = keep.destination;
      s.unicodeSkip = keep.unicodeSkip;
      s.listOverride = keep.listOverride;  // a paragraph's, not a character's
      s.listLevel = keep.listLevel;
      markDirty();
    } else if (word == "uc") {
      s.unicodeSkip = std::clamp(param, 0, 64);
    } else {
      return false;
    }
    return true;
  }

  template <typename T>
  void setFormat(T& field, T value) {
    if (field == value)
      return;
    field = value;
    formatDirty_ = true;
  }

  void setDocumentCodePage(int codePage) {
    documentCodePage_ = codePage > 0 ? codePage : 1252;
    decoderDirty_ = true;
  }

  void unicode(int param) {
    flushLead();
    if (param < -32768 || param > 65535) {
      result_.wellFormed = false;
      param = 0xFFFD;
    }
    auto cp = static_cast<char32_t>(param < 0 ? param + 65536 : param);
    skip_ = 0;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      flushSurrogate();
      highSurrogate_ = cp;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      if (highSurrogate_ != 0) {
        cp = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (cp - 0xDC00);
        highSurrogate_ = 0;
        emit(cp);
      } else {
        emit(0xFFFD);
      }
    } else if (cp >= 0xF020 && cp <= 0xF0FF) {
      // A symbol font's character at its private-use code: Symbol's unless
      // the font says otherwise.
      refreshDecoder();
      const SymbolFont font = symbol_ == SymbolFont::None ? SymbolFont::Symbol : symbol_;
      emit(symbolCharacter(font, static_cast<unsigned char>(cp - 0xF000)));
    } else {
      character(cp);
    }
    skip_ = state().unicodeSkip;
  }

  void flushSurrogate() {
    if (highSurrogate_ == 0)
      return;
    highSurrogate_ = 0;
    emit(0xFFFD);
  }

  // A lead byte of a double-byte code page with no byte after it.
  void flushLead() {
    if (lead_.empty())
      return;
    lead_.clear();
    character(0xFFFD);
  }

  void consumeSkip() {
    if (skip_ > 0)
      --skip_;
  }

  // The code page and symbol font of the current text, or of the font table
  // entry being read.
  void refreshDecoder() {
    if (!decoderDirty_)
      return;
    decoderDirty_ = false;
    int codePage = documentCodePage_;
    symbol_ = SymbolFont::None;
    doubleByteDecoder_ = nullptr;
    const GroupState& s = state();
    if (s.destination == Destination::FontTable) {
      if (fontEntryCodePage_ > 0)
        codePage = fontEntryCodePage_;
    } else {
      const auto font = fonts_.find(s.font >= 0 ? s.font : defaultFont_);
      if (font != fonts_.end()) {
        if (font->second.codePage > 0)
          codePage = font->second.codePage;
        symbol_ = font->second.symbol;
      }
    }
    decoder_ = decoderFor(codePage);
    // A document of a double-byte page may write its double-byte characters
    // in a single-byte font, giving their font as \dbch\afN.
    const auto doubleByteFont = fonts_.find(s.doubleByteFont);
    if (doubleByteFont != fonts_.end() && doubleByteFont->second.codePage > 0 &&
        !decoder_->isDoubleByte() && symbol_ == SymbolFont::None &&
        decoderFor(documentCodePage_)->isDoubleByte()) {
      const ByteDecoder* candidate = decoderFor(doubleByteFont->second.codePage);
      if (candidate->isDoubleByte())
        doubleByteDecoder_ = candidate;
    }
  }

  const ByteDecoder* decoderFor(int codePage) {
    auto cached = decoders_.find(codePage);
    if (cached == decoders_.end()) {
      // A hostile file could name every page there is: past a few, the rest
      // are read as Windows-1252.
      const int page = decoders_.size() < kMaxDecoders ? codePage : 1252;
      cached = decoders_.find(page);
      if (cached == decoders_.end())
        cached = decoders_.emplace(page, std::make_unique<ByteDecoder>(page)).first;
    }
    return cached->second.get();
  }

  // A byte of text, raw or escaped, in the code page of the current font.
  void textByte(unsigned char byte) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    refreshDecoder();
    if (!lead_.empty()) {
      lead_ += static_cast<char>(byte);
      const char32_t cp = leadDecoder_->sequence(lead_);
      if (cp != ByteDecoder::kIncomplete) {
        lead_.clear();
        character(cp);
        // A plain character cutting a sequence short is still itself.
        if (cp == 0xFFFD && byte < 0x80)
          textByte(byte);
      }
    } else if (symbol_ != SymbolFont::None &&
               (isShown(state().destination) || state().destination == Destination::ListText)) {
      character(symbolCharacter(symbol_, byte));
    } else if (decoder_->isLeadByte(byte)) {
      lead_.assign(1, static_cast<char>(byte));
      leadDecoder_ = decoder_;
    } else if (doubleByteDecoder_ != nullptr && doubleByteDecoder_->isLeadByte(byte)) {
      lead_.assign(1, static_cast<char>(byte));
      leadDecoder_ = doubleByteDecoder_;
    } else {
      character(decoder_->single(byte));
    }
  }

  // A character of the input: text of the current destination.
  void character(char32_t cp) {
    if (!lead_.empty()) {
      lead_.clear();
      character(0xFFFD);
    }
    if (skip_ > 0) {
      --skip_;
      return;
    }
    GroupState& s = state();
    if (s.destination == Destination::FontTable) {
      if (cp == ';') {
        endFontEntry();
      } else if (fontName_.size() < kMaxFontNameBytes) {
        appendUtf8(fontName_, cp);
      }
    } else if (s.destination == Destination::ColorTable) {
      if (cp == ';') {
        colors_.push_back(colorSet_ ? (static_cast<std::uint32_t>(red_) << 16) |
                                          (static_cast<std::uint32_t>(green_) << 8) |
                                          static_cast<std::uint32_t>(blue_)
                                    : 0);
        red_ = green_ = blue_ = 0;
        colorSet_ = false;
      }
    } else if (s.destination == Destination::LevelText) {
      if (cp == ';')
        s.destination = Destination::Skip;  // the rest is the writer's placeholder text
      else
        lists_.levelTextCharacter(cp);
    } else if (s.destination == Destination::FieldInstruction) {
      if (fields_.back().instruction.size() < kMaxInstructionBytes)
        appendUtf8(fields_.back().instruction, cp);
    } else {
      emit(cp);
    }
  }

  // A picture's words: its kind, its sizes and scales.
  void pictureWord(std::string_view word, int param) {
    using Kind = EmbeddedPicture::Kind;
    if (word == "pngblip") {
      picture_.kind = Kind::Png;
    } else if (word == "jpegblip") {
      picture_.kind = Kind::Jpeg;
    } else if (word == "wmetafile" || word == "emfblip" || word == "macpict" ||
               word == "pmmetafile" || word == "dibitmap" || word == "wbitmap") {
      picture_.kind = Kind::Other;
    } else if (word == "picwgoal") {
      picture_.goalWidth = param;
    } else if (word == "pichgoal") {
      picture_.goalHeight = param;
    } else if (word == "picscalex") {
      picture_.scaleX = param;
    } else if (word == "picscaley") {
      picture_.scaleY = param;
    }
  }

  void pictureHexDigit(char c) {
    const int v = hexValue(c);
    if (v < 0)
      return;
    if (picture_.nibble < 0) {
      picture_.nibble = v;
    } else {
      picture_.data += static_cast<char>(picture_.nibble << 4 | v);
      picture_.nibble = -1;
    }
  }

  // The picture whose group just ended, as one character of the text around
  // it, shown at its goal size (twips, 15 a pixel) times its scale.
  void emitPicture() {
    auto shown = std::make_shared<EmbeddedPicture>();
    shown->kind = picture_.kind;
    shown->data = std::move(picture_.data);
    const auto pixels = [](int twips, int percent) {
      const long long scaled =
          static_cast<long long>(std::max(twips, 0)) * (percent > 0 ? percent : 100) / 100 / 15;
      return static_cast<int>(std::min<long long>(scaled, kMaxPictureSide));
    };
    shown->width = pixels(picture_.goalWidth, picture_.scaleX);
    shown->height = pixels(picture_.goalHeight, picture_.scaleY);
    picture_ = PictureBuild{};
    if (formatDirty_)
      refreshFormat();
    CharFormat format = format_;
    format.picture = std::move(shown);
    emitIn(state(), 0xFFFC, &format);
  }

  void endFontEntry() {
    const auto first = fontName_.find_first_not_of(' ');
    if (first != std::string::npos) {
      const auto last = fontName_.find_last_not_of(' ');
      Font& font = fonts_[fontEntry_];
      font.name = fontName_.substr(first, last - first + 1);
      font.codePage = fontEntryCodePage_;
      font.symbol = symbolFontNamed(font.name);
    }
    fontName_.clear();
    fontEntryCodePage_ = 0;
    decoderDirty_ = true;
  }

  void emit(char32_t cp) { emitIn(state(), cp); }

  void emitText(std::string_view utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size())
      emit(nextCodePoint(utf8, pos));
  }

  // Visible output, in the format of a group, when its destination is shown.
  void emitIn(const GroupState& s, char32_t cp, const CharFormat* format = nullptr) {
    if (s.destination == Destination::ListText && !s.hidden && listText_.size() < kMaxListText)
      listText_ += cp;
    if (!isShown(s.destination) || stack_.empty() || s.hidden)
      return;
    if (cp == 0)
      return;
    if (cp == '\r')
      cp = '\n';  // an escaped carriage return still breaks the line
    if (highSurrogate_ != 0 && (cp < 0xDC00 || cp > 0xDFFF)) {
      highSurrogate_ = 0;
      emitIn(s, 0xFFFD);
    }
    if (s.caps)
      cp = toUpper(cp);
    if (formatDirty_)
      refreshFormat();
    if (!fields_.empty())
      fields_.back().hasResult = true;
    if (s.destination == Destination::Text && cp != '\n' && (paragraphStart_ || listTextPending_))
      showItemNumber(s);
    Document& target = s.destination == Destination::Note      ? footnotes_.text
                       : s.destination == Destination::Endnote ? endnotes_.text
                                                               : result_.document;
    if (noteStarts_ && &target != &result_.document) {
      // Each note is a paragraph of its own.
      noteStarts_ = false;
      if (target.length() > 0 && !target.endsWithBreak())
        target.append("\n", format_);
    }
    target.appendCodePoint(cp, format != nullptr ? *format : format_);
  }

  void refreshFormat() {
    const GroupState& s = state();
    format_.bold = s.bold;
    format_.italic = s.italic;
    format_.underline = s.underline;
    const auto font = fonts_.find(s.font >= 0 ? s.font : defaultFont_);
    // Symbol fonts' characters are read as Unicode, shown in the editor's font.
    format_.fontName = font != fonts_.end() && font->second.symbol == SymbolFont::None
                           ? font->second.name
                           : std::string();
    format_.size = s.halfPoints / 2.0;
    format_.color =
        s.color >= 0 && static_cast<std::size_t>(s.color) < colors_.size() ? colors_[s.color] : 0;
    formatDirty_ = false;
  }

  // Footnotes follow the text, as at the foot of its last page, then the
  // endnotes, as at the end of the document; one paragraph each.
  void appendNotes() {
    for (const Notes* notes : {&footnotes_, &endnotes_}) {
      if (notes->text.length() == 0)
        continue;
      Document& doc = result_.document;
      if (doc.length() > 0 && !doc.endsWithBreak())
        doc.append("\n", doc.runs().back().format);
      // One pass over the notes' text: their runs follow each other.
      const std::string notesText = notes->text.text();
      const std::string_view text = notesText;
      std::size_t pos = 0;
      for (const Run& run : notes->text.runs()) {
        const std::size_t bytes = byteOffsetOf(text.substr(pos), run.length);
        doc.append(text.substr(pos, bytes), run.format);
        pos += bytes;
      }
    }
  }

  // A field whose result shows nothing shows what its instruction displays.
  void endField() {
    const Field field = std::move(fields_.back());
    fields_.pop_back();
    if (field.hasResult) {
      if (!fields_.empty())
        fields_.back().hasResult = true;
      return;
    }
    const std::vector<std::string> words = instructionWords(field.instruction);
    if (words.empty())
      return;
    if (platform::equalsNoCase(words[0], "MACROBUTTON") ||
        platform::equalsNoCase(words[0], "GOTOBUTTON")) {
      emitText(instructionAfter(field.instruction, 2));
    } else if (platform::equalsNoCase(words[0], "SYMBOL") && words.size() >= 2) {
      emitSymbolField(words);
    }
  }

  // SYMBOL code [\f "font"] [\u]: one character, of a symbol font or of Unicode.
  void emitSymbolField(const std::vector<std::string>& words) {
    const std::string& number = words[1];
    if (number.empty() || number.size() > 6)
      return;
    const bool hex =
        number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X');
    const std::string digits = hex ? number.substr(2) : number;
    long code = 0;
    for (const char c : digits) {
      const int v = hex ? hexValue(c) : (isDigit(c) ? c - '0' : -1);
      if (v < 0)
        return;
      code = code * (hex ? 16 : 10) + v;
    }
    SymbolFont font = SymbolFont::None;
    bool unicode = false;
    for (std::size_t i = 2; i < words.size(); ++i) {
      if (words[i] == "\\f" && i + 1 < words.size())
        font = symbolFontNamed(words[i + 1]);
      else if (words[i] == "\\u")
        unicode = true;
    }
    if (font != SymbolFont::None && (code < 0x100 || (code >= 0xF020 && code <= 0xF0FF))) {
      emit(symbolCharacter(font, static_cast<unsigned char>(code & 0xFF)));
    } else if (unicode || code >= 0x100) {
      if (code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
        emit(static_cast<char32_t>(code));
    } else {
      refreshDecoder();
      emit(decoder_->single(static_cast<unsigned char>(code)));
    }
  }

  static constexpr std::size_t kMaxOpenFields = 64;
  static constexpr std::size_t kMaxListText = 64;
  static constexpr int kMaxPictureSide = 16384;
  static constexpr std::size_t kMaxInstructionBytes = 1024;
  static constexpr std::size_t kMaxDecoders = 32;

  std::string_view in_;
  std::size_t pos_ = 0;
  bool stopped_ = false;
  RtfReadResult result_;
  // The notes of each kind: their text, how many references were counted,
  // their style of number.
  struct Notes {
    Document text;
    int count = 0;
    NumberStyle style = NumberStyle::Arabic;
  };
  Notes footnotes_;
  Notes endnotes_{{}, 0, NumberStyle::LowerRoman};
  int footnoteStart_ = 1;
  int endnoteStart_ = 1;
  bool noteStarts_ = false;  // the next character starts a note
  RtfLists lists_;
  // The picture being read.
  struct PictureBuild {
    EmbeddedPicture::Kind kind = EmbeddedPicture::Kind::Other;
    std::string data;
    int nibble = -1;  // a first hex digit waiting for its second
    int goalWidth = 0;
    int goalHeight = 0;
    int scaleX = 100;
    int scaleY = 100;
  };
  PictureBuild picture_;
  bool paragraphStart_ = true;
  std::u32string listText_;  // the item's number as the writer gave it
  bool listTextPending_ = false;
  std::vector<Field> fields_;

  std::vector<GroupState> stack_;
  GroupState outside_{Destination::Skip};
  CharFormat format_;
  bool formatDirty_ = true;
  int skip_ = 0;  // fallback characters still to drop after \uN
  char32_t highSurrogate_ = 0;
  std::string lead_;  // the first bytes of a multi-byte character, waiting for the rest

  int documentCodePage_ = 1252;
  bool decoderDirty_ = true;
  const ByteDecoder* decoder_ = nullptr;
  const ByteDecoder* doubleByteDecoder_ = nullptr;  // for lead bytes the font does not take
  const ByteDecoder* leadDecoder_ = nullptr;        // the page of the waiting lead byte
  SymbolFont symbol_ = SymbolFont::None;
  std::map<int, std::unique_ptr<ByteDecoder>> decoders_;

  std::map<int, Font> fonts_;
  int defaultFont_ = 0;
  int fontEntry_ = 0;
  int fontEntryCodePage_ = 0;
  std::string fontName_;

  std::vector<std::uint32_t> colors_;
  int red_ = 0, green_ = 0, blue_ = 0;
  bool colorSet_ = false;
};

}  // namespace

bool looksLikeRtf(std::string_view bytes) {
  return bytes.starts_with("{\\rtf");
}

RtfReadResult readRtf(std::string_view bytes) {
  return Reader(bytes).run();
}

}  // namespace vcl::richtext
