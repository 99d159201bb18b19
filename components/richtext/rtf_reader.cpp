#include "components/richtext/rtf_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <iconv.h>

#include "components/richtext/text_codec.h"

namespace vcl::richtext {

namespace {

enum class Destination { Text, Skip, FontTable, ColorTable };

constexpr int kDefaultHalfPoints = 24;
constexpr int kMaxHalfPoints = 3276;
constexpr std::size_t kMaxFontNameBytes = 256;
constexpr std::size_t kMaxWordLength = 32;

// Destinations whose content is not part of the visible text (sorted).
constexpr std::array<std::string_view, 106> kSkippedDestinations = {
    "annotation",  "atnauthor",
    "atndate",     "atnicn",
    "atnid",       "atnparent",
    "atnref",      "atntime",
    "atrfend",     "atrfstart",
    "author",      "background",
    "bkmkend",     "bkmkstart",
    "blipuid",     "buptim",
    "category",    "colorschememapping",
    "comment",     "company",
    "creatim",     "datafield",
    "datastore",   "defchp",
    "defpap",      "do",
    "doccomm",     "docvar",
    "factoidname", "falt",
    "fchars",      "ffdeftext",
    "ffentrymcr",  "ffexitmcr",
    "ffformat",    "ffhelptext",
    "ffl",         "ffname",
    "ffstattext",  "file",
    "filetbl",     "fldinst",
    "fldtype",     "fname",
    "fontemb",     "fontfile",
    "footer",      "footerf",
    "footerl",     "footerr",
    "footnote",    "formfield",
    "ftncn",       "ftnsep",
    "ftnsepc",     "generator",
    "gridtbl",     "header",
    "headerf",     "headerl",
    "headerr",     "hlfr",
    "hlinkbase",   "hlloc",
    "hlsrc",       "info",
    "keywords",    "latentstyles",
    "lchars",      "listoverridetable",
    "listpicture", "listtable",
    "manager",     "mmathPr",
    "nonshppict",  "objdata",
    "object",      "operator",
    "panose",      "pict",
    "pn",          "printim",
    "private",     "propname",
    "revtbl",      "revtim",
    "rsidtbl",     "shp",
    "shpinst",     "shppict",
    "shptxt",      "sn",
    "sp",          "stylesheet",
    "subject",     "sv",
    "tc",          "template",
    "themedata",   "title",
    "txe",         "ud",
    "userprops",   "wgrffmtfilter",
    "xe",          "xmlnstbl"};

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
  int font = -1;  // -1: the document's default font
  int halfPoints = kDefaultHalfPoints;
  int color = -1;  // -1: the automatic colour
  int unicodeSkip = 1;
};

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The characters of a single-byte code page, through the C library's
// converters; bytes it cannot convert keep their Windows-1252 meaning.
using CodePageTable = std::array<char32_t, 256>;

CodePageTable windows1252Table() {
  CodePageTable table{};
  for (int b = 0; b < 256; ++b)
    table[b] = windows1252ToCodePoint(static_cast<unsigned char>(b));
  return table;
}

constexpr std::array<int, 13> kSingleByteCodePages = {437,  850,  852,  866,  874,  1250, 1251,
                                                      1253, 1254, 1255, 1256, 1257, 1258};

bool isSingleByteCodePage(int codePage) {
  return std::find(kSingleByteCodePages.begin(), kSingleByteCodePages.end(), codePage) !=
         kSingleByteCodePages.end();
}

CodePageTable codePageTable(int codePage) {
  CodePageTable table = windows1252Table();
  const std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    return table;
  for (int b = 0x80; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[4] = {};
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
        outLeft == 0) {
      table[b] = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
    }
  }
  iconv_close(cd);
  return table;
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
          if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            break;
          character(decodeByte(static_cast<unsigned char>(c)));
          break;
      }
    }
    if (!stack_.empty())
      result_.wellFormed = false;
    flushSurrogate();
    return std::move(result_);
  }

 private:
  GroupState& state() { return stack_.empty() ? outside_ : stack_.back(); }

  void openGroup() {
    skip_ = 0;
    flushSurrogate();
    if (stack_.size() >= static_cast<std::size_t>(kMaxRtfNesting)) {
      result_.wellFormed = false;
      stopped_ = true;
      return;
    }
    // The outermost group is the document's text; inner groups inherit.
    stack_.push_back(stack_.empty() ? GroupState{} : stack_.back());
    formatDirty_ = true;
  }

  void closeGroup() {
    skip_ = 0;
    flushSurrogate();
    if (stack_.empty()) {
      result_.wellFormed = false;
      stopped_ = true;
      return;
    }
    if (state().destination == Destination::FontTable)
      endFontEntry();
    stack_.pop_back();
    formatDirty_ = true;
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
        character(decodeByte(static_cast<unsigned char>(hi * 16 + lo)));
        break;
      }
      case '\\':
      case '{':
      case '}':
        character(static_cast<unsigned char>(c));
        break;
      case '~':
        character(0x00A0);
        break;
      case '_':
        character(0x2011);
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
      default:  // \- \| \: and unknown symbols show nothing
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
    apply(word, hasParam, static_cast<int>(param));
  }

  void apply(std::string_view word, bool hasParam, int param) {
    GroupState& s = state();
    const bool on = !hasParam || param != 0;
    if (word == "bin") {
      // Binary data: its bytes are neither text nor RTF.
      const std::size_t n = hasParam && param > 0 ? static_cast<std::size_t>(param) : 0;
      pos_ += std::min(n, in_.size() - pos_);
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
    if (word == "fonttbl") {
      s.destination = Destination::FontTable;
    } else if (word == "colortbl") {
      s.destination = Destination::ColorTable;
      colorSet_ = false;
    } else if (isSkippedDestination(word)) {
      s.destination = Destination::Skip;
    } else if (s.destination == Destination::FontTable) {
      if (word == "f")
        fontEntry_ = param;
    } else if (s.destination == Destination::ColorTable) {
      const int v = std::clamp(param, 0, 255);
      if (word == "red") {
        red_ = v, colorSet_ = true;
      } else if (word == "green") {
        green_ = v, colorSet_ = true;
      } else if (word == "blue") {
        blue_ = v, colorSet_ = true;
      }
    } else if (word == "b") {
      setFormat(s.bold, on);
    } else if (word == "i") {
      setFormat(s.italic, on);
    } else if (isUnderlineOn(word)) {
      setFormat(s.underline, on);
    } else if (word == "ulnone") {
      setFormat(s.underline, false);
    } else if (word == "f") {
      setFormat(s.font, param);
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
      formatDirty_ = true;
    } else if (word == "uc") {
      s.unicodeSkip = std::clamp(param, 0, 64);
    } else if (word == "deff") {
      defaultFont_ = param;
      formatDirty_ = true;
    } else if (word == "ansicpg") {
      const int codePage = isSingleByteCodePage(param) ? param : 1252;
      if (codePage != codePage_) {
        codePage_ = codePage;
        auto cached = tables_.find(codePage);
        if (cached == tables_.end()) {
          cached = tables_.emplace(codePage, codePageTable(codePage)).first;
        }
        codeTable_ = cached->second;
      }
    } else if (word == "par" || word == "line" || word == "sect" || word == "page" ||
               word == "row") {
      emit('\n');
    } else if (word == "tab" || word == "cell") {
      emit('\t');
    } else if (word == "emdash") {
      emit(0x2014);
    } else if (word == "endash") {
      emit(0x2013);
    } else if (word == "bullet") {
      emit(0x2022);
    } else if (word == "lquote") {
      emit(0x2018);
    } else if (word == "rquote") {
      emit(0x2019);
    } else if (word == "ldblquote") {
      emit(0x201C);
    } else if (word == "rdblquote") {
      emit(0x201D);
    } else if (word == "emspace") {
      emit(0x2003);
    } else if (word == "enspace") {
      emit(0x2002);
    }
    // Every other word (paragraph layout, document settings) changes nothing shown.
  }

  template <typename T>
  void setFormat(T& field, T value) {
    if (field == value)
      return;
    field = value;
    formatDirty_ = true;
  }

  void unicode(int param) {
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
    } else {
      emit(cp);
    }
    skip_ = state().unicodeSkip;
  }

  void flushSurrogate() {
    if (highSurrogate_ == 0)
      return;
    highSurrogate_ = 0;
    emit(0xFFFD);
  }

  char32_t decodeByte(unsigned char byte) const { return codeTable_[byte]; }

  void consumeSkip() {
    if (skip_ > 0)
      --skip_;
  }

  // A character of the input: text of the current destination.
  void character(char32_t cp) {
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
    } else {
      emit(cp);
    }
  }

  void endFontEntry() {
    const auto first = fontName_.find_first_not_of(' ');
    if (first != std::string::npos) {
      const auto last = fontName_.find_last_not_of(' ');
      fonts_[fontEntry_] = fontName_.substr(first, last - first + 1);
    }
    fontName_.clear();
  }

  // Visible output, in the current format, when the destination is the text.
  void emit(char32_t cp) {
    if (state().destination != Destination::Text || stack_.empty())
      return;
    if (cp == 0)
      return;
    if (cp == '\r')
      cp = '\n';  // an escaped carriage return still breaks the line
    if (highSurrogate_ != 0 && (cp < 0xDC00 || cp > 0xDFFF)) {
      highSurrogate_ = 0;
      emit(0xFFFD);
    }
    if (formatDirty_)
      refreshFormat();
    result_.document.appendCodePoint(cp, format_);
  }

  void refreshFormat() {
    const GroupState& s = state();
    format_.bold = s.bold;
    format_.italic = s.italic;
    format_.underline = s.underline;
    const auto font = fonts_.find(s.font >= 0 ? s.font : defaultFont_);
    format_.fontName = font != fonts_.end() ? font->second : std::string();
    format_.size = s.halfPoints / 2.0;
    format_.color =
        s.color >= 0 && static_cast<std::size_t>(s.color) < colors_.size() ? colors_[s.color] : 0;
    formatDirty_ = false;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  bool stopped_ = false;
  RtfReadResult result_;

  std::vector<GroupState> stack_;
  GroupState outside_{Destination::Skip};
  CharFormat format_;
  bool formatDirty_ = true;
  int skip_ = 0;  // fallback characters still to drop after \uN
  char32_t highSurrogate_ = 0;
  int codePage_ = 1252;
  CodePageTable codeTable_ = windows1252Table();
  std::map<int, CodePageTable> tables_;  // at most one per known single-byte page

  std::map<int, std::string> fonts_;
  int defaultFont_ = 0;
  int fontEntry_ = 0;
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
