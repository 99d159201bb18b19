#include "components/richtext/text_codec.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vcl::richtext {

namespace {

// 0x80-0x9F; the rest of the code page is the byte's own value.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Length of the valid UTF-8 sequence at `pos`, or 0 when it is not one.
std::size_t validSequenceLength(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80)
    return 1;
  std::size_t len = 0;
  char32_t min = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = b0 & 0x1Fu;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = b0 & 0x0Fu;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = b0 & 0x07u;
  } else {
    return 0;
  }
  if (s.size() - pos < len)
    return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

constexpr char32_t kEscapeBase = 0xDC00;

bool isEscapeCodePoint(char32_t cp) {
  return cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF;
}

void appendEscape(std::string& out, unsigned char byte) {
  const char32_t cp = kEscapeBase + byte;
  out += '\xED';
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

unsigned char escapedByte(std::string_view text, std::size_t pos) {
  return static_cast<unsigned char>(((text[pos + 1] & 0x3F) << 6) | (text[pos + 2] & 0x3F));
}

constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

// Writes the UTF-8 of `cp` (U+FFFD for a surrogate or beyond Unicode) at `at`;
// the number of bytes, 1 to 4.
std::size_t putUtf8(char* at, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    cp = 0xFFFD;
  if (cp < 0x80) {
    at[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    at[0] = static_cast<char>(0xC0 | (cp >> 6));
    at[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    at[0] = static_cast<char>(0xE0 | (cp >> 12));
    at[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    at[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  at[0] = static_cast<char>(0xF0 | (cp >> 18));
  at[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  at[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  at[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Whether the bytes from `pos` to the end are the start of a UTF-8
// sequence cut by the piece's end, to be read with the next piece.
bool cutSequence(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  const std::size_t len = b0 >= 0xF8 ? 0 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || pos + len <= s.size())
    return false;
  for (std::size_t i = pos + 1; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
      return false;
  }
  return true;
}

// The end of the run of ASCII bytes from `pos`, eight bytes at a time.
std::size_t asciiEnd(std::string_view s, std::size_t pos) {
  for (std::uint64_t x = 0; pos + 8 <= s.size(); pos += 8) {
    std::memcpy(&x, s.data() + pos, 8);
    if ((x & 0x8080808080808080u) != 0)
      break;
  }
  while (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80)
    ++pos;
  return pos;
}

// Appends `text` with CR LF, a lone CR and a lone LF each as one '\n';
// `pendingCr` carries a CR that ended the last piece, whose LF may start this
// one.
void appendNormalized(std::string_view text, bool& pendingCr, std::string& out) {
  if (pendingCr && !text.empty()) {
    pendingCr = false;
    if (text.front() == '\n')
      text.remove_prefix(1);
  }
  std::size_t from = 0;
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', from)) {
    out.append(text.substr(from, cr - from));
    out += '\n';
    from = cr + 1;
    if (from < text.size() && text[from] == '\n')
      ++from;
    else if (from == text.size())
      pendingCr = true;
  }
  out.append(text.substr(from));
}

// The piece after what the last one left over; `joined` holds both when
// there was some.
std::string_view withCarry(std::string& carry, std::string_view piece, std::string& joined) {
  if (carry.empty())
    return piece;
  joined = std::move(carry);
  carry.clear();
  joined.append(piece);
  return joined;
}

void appendUtf16(std::string& out, char32_t cp, bool bigEndian) {
  auto unit = [&](char32_t u) {
    const char hi = static_cast<char>((u >> 8) & 0xFF);
    const char lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  };
  if (cp >= 0x10000) {
    unit(0xD800 + ((cp - 0x10000) >> 10));
    unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    unit(cp);
  }
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t len = validSequenceLength(bytes, pos);
    if (len == 0)
      return false;
    pos += len;
  }
  return true;
}

std::string toValidUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes))
    return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t len = validSequenceLength(bytes, pos);
    if (len == 0) {
      appendUtf8(out, 0xFFFD);
      pos += isEscape(bytes, pos) ? 3 : 1;
    } else {
      out.append(bytes.substr(pos, len));
      pos += len;
    }
  }
  return out;
}

bool isEscape(std::string_view text, std::size_t pos) {
  if (pos + 3 > text.size() || static_cast<unsigned char>(text[pos]) != 0xED)
    return false;
  const auto b1 = static_cast<unsigned char>(text[pos + 1]);
  return (b1 == 0xB2 || b1 == 0xB3) && (static_cast<unsigned char>(text[pos + 2]) & 0xC0) == 0x80;
}

bool isEscapedUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
    } else if (isEscape(text, pos)) {
      pos += 3;
    } else if (const std::size_t len = validSequenceLength(text, pos); len > 0) {
      pos += len;
    } else {
      return false;
    }
  }
  return true;
}

char32_t windows1252ToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0)
    return kHigh[byte - 0x80];
  return byte;
}

int codePointToWindows1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
    return static_cast<int>(cp);
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == cp)
      return static_cast<int>(0x80 + i);
  }
  return -1;
}

void appendUtf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, putUtf8(bytes, cp));
}

char32_t nextCodePoint(std::string_view utf8, std::size_t& pos) {
  if (isEscape(utf8, pos)) {
    const unsigned char byte = escapedByte(utf8, pos);
    pos += 3;
    return kEscapeBase + byte;
  }
  const std::size_t len = validSequenceLength(utf8, pos);
  if (len == 0) {
    ++pos;
    return 0xFFFD;
  }
  const auto b0 = static_cast<unsigned char>(utf8[pos]);
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
  for (std::size_t i = 1; i < len; ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(utf8[pos + i]) & 0x3Fu);
  }
  pos += len;
  return cp;
}

namespace {

// How many bytes of `x` have their top bit set, the other bits being clear:
// without a popcount instruction, which the build does not assume.
std::size_t topBits(std::uint64_t x) {
  return static_cast<std::size_t>(((x >> 7) * 0x0101010101010101u) >> 56);
}

}  // namespace

TextCounts countText(std::string_view utf8) {
  // Eight bytes at a time: a continuation byte has its top bits 10, a lead
  // byte of four bytes (two units) 1111.
  constexpr std::uint64_t kTop = 0x8080808080808080u;
  std::size_t continuations = 0;
  std::size_t wide = 0;
  std::size_t i = 0;
  for (; i + 8 <= utf8.size(); i += 8) {
    std::uint64_t x = 0;
    std::memcpy(&x, utf8.data() + i, 8);
    if ((x & kTop) == 0)
      continue;
    continuations += topBits(x & ~(x << 1) & kTop);
    wide += topBits(x & (x << 1) & (x << 2) & (x << 3) & kTop);
  }
  for (; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    continuations += (b & 0xC0) == 0x80 ? 1 : 0;
    wide += b >= 0xF0 ? 1 : 0;
  }
  const auto points = static_cast<int>(utf8.size() - continuations);
  return TextCounts{points, points + static_cast<int>(wide)};
}

int codePointCount(std::string_view utf8) {
  return countText(utf8).points;
}

std::size_t byteOffsetOf(std::string_view utf8, int index) {
  std::size_t pos = 0;
  for (int i = 0; i < index && pos < utf8.size(); ++i) {
    ++pos;
    while (pos < utf8.size() && (static_cast<unsigned char>(utf8[pos]) & 0xC0) == 0x80)
      ++pos;
  }
  return pos;
}

std::string normalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pendingCr = false;
  appendNormalized(text, pendingCr, out);
  return out;
}

// A text that is not valid UTF-8 is still read as UTF-8 when its valid
// multi-byte characters are at least as many as its runs of stray bytes: a
// UTF-8 text cut inside a character, or with a few bytes of another encoding
// pasted in. A Windows-1252 text has stray bytes wherever it has an accent and
// almost never a valid multi-byte character. Each stray byte is then kept as
// its escape.
void TextDecoder::Utf8Reader::read(std::string_view piece, bool last, std::string* out) {
  std::string joined;
  const std::string_view bytes = withCarry(carry, piece, joined);
  std::size_t copied = 0;  // the bytes before it are in `out`
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      pos = asciiEnd(bytes, pos + 1);
      inStray = false;
      continue;
    }
    if (!last && cutSequence(bytes, pos)) {
      carry.assign(bytes.substr(pos));
      if (out != nullptr)
        out->append(bytes.substr(copied, pos - copied));
      return;
    }
    const std::size_t len = validSequenceLength(bytes, pos);
    if (len == 0) {
      strayRuns += inStray ? 0 : 1;
      inStray = true;
      if (out != nullptr) {
        out->append(bytes.substr(copied, pos - copied));
        appendEscape(*out, static_cast<unsigned char>(bytes[pos]));
      }
      copied = ++pos;
    } else {
      ++characters;
      inStray = false;
      pos += len;
    }
  }
  if (out != nullptr)
    out->append(bytes.substr(copied));
}

// UTF-16 in the given order; `valid` turns false at an odd length or a lone
// surrogate (which decodes as U+FFFD).
void TextDecoder::Utf16Reader::read(std::string_view piece, bool last, std::string* out) {
  std::string joined;
  const std::string_view bytes = withCarry(carry, piece, joined);
  auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  };
  // Written straight into room made for the most the units can take: a
  // unit gives at most three bytes, a pair four.
  const std::size_t start = out != nullptr ? out->size() : 0;
  if (out != nullptr)
    out->resize(start + bytes.size() / 2 * 3);
  std::size_t written = start;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 3 >= bytes.size() && !last)
        break;  // the pair's second half comes with the next piece
      const char32_t low = i + 3 < bytes.size() ? unit(i + 2) : 0;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else {
        valid = false;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      valid = false;
    }
    if (out != nullptr)
      written += putUtf8(out->data() + written, cp);
  }
  if (out != nullptr)
    out->resize(written);
  if (last && i < bytes.size())
    valid = false;  // an odd byte at the end
  else
    carry.assign(bytes.substr(i));
}

void TextDecoder::scan(std::string_view piece) {
  if (head_.size() < 3)
    head_.append(piece.substr(0, 3 - head_.size()));
  // UTF-16 after its mark, in the mark's order.
  const std::size_t skip = scanned_ < 2 ? std::min<std::size_t>(2 - scanned_, piece.size()) : 0;
  scanned_ += piece.size();
  if (head_.starts_with(kUtf16LEMark) || head_.starts_with(kUtf16BEMark)) {
    utf16_.bigEndian = head_.starts_with(kUtf16BEMark);
    utf16_.read(piece.substr(skip), false, nullptr);
  }
  utf8_.read(piece, false, nullptr);
}

TextEncoding TextDecoder::finishScan() {
  const bool utf16 = head_.starts_with(kUtf16LEMark) || head_.starts_with(kUtf16BEMark);
  utf16_.read({}, true, nullptr);
  utf8_.read({}, true, nullptr);
  const bool marked = head_.starts_with(kUtf8Mark);
  if (utf16 && utf16_.valid) {
    mode_ = Mode::Utf16;
    encoding_ = utf16_.bigEndian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
    skip_ = 2;
  } else if (utf8_.strayRuns <= utf8_.characters) {  // the mark counts for UTF-8
    mode_ = Mode::Utf8;
    clean_ = utf8_.strayRuns == 0;
    encoding_ = marked ? TextEncoding::Utf8Bom : TextEncoding::Utf8;
    skip_ = marked ? 3 : 0;
  } else {
    mode_ = Mode::Windows1252;
    encoding_ = TextEncoding::Windows1252;
    skip_ = 0;
  }
  utf8_ = Utf8Reader{};
  utf16_ = Utf16Reader{utf16_.bigEndian, true, {}};
  return encoding_;
}

void TextDecoder::decode(std::string_view piece, bool last, std::string& out) {
  const std::size_t skip =
      decoded_ < skip_ ? std::min<std::size_t>(skip_ - decoded_, piece.size()) : 0;
  decoded_ += piece.size();
  piece.remove_prefix(skip);
  if (mode_ == Mode::Utf8 && clean_) {
    // Valid UTF-8 is its own text; a character split between pieces is
    // whole again in the text they make.
    appendNormalized(piece, pendingCr_, out);
    return;
  }
  text_.clear();
  if (mode_ == Mode::Utf16) {
    utf16_.read(piece, last, &text_);
  } else if (mode_ == Mode::Utf8) {
    utf8_.read(piece, last, &text_);
  } else {
    text_.resize(3 * piece.size());  // the most a byte's character takes
    std::size_t written = 0;
    for (const char c : piece) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80)
        text_[written++] = c;
      else
        written += putUtf8(text_.data() + written, windows1252ToCodePoint(byte));
    }
    text_.resize(written);
  }
  appendNormalized(text_, pendingCr_, out);
}

DecodedText decodeText(std::string_view bytes) {
  TextDecoder decoder;
  decoder.scan(bytes);
  DecodedText result;
  result.encoding = decoder.finishScan();
  decoder.decode(bytes, true, result.text);
  return result;
}

TextEncoding encodingToSave(std::string_view utf8, TextEncoding readIn) {
  if (readIn != TextEncoding::Windows1252)
    return readIn;
  for (std::size_t pos = 0; pos < utf8.size();) {
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      ++pos;
    } else if (const char32_t cp = nextCodePoint(utf8, pos);
               !isEscapeCodePoint(cp) && codePointToWindows1252(cp) < 0) {
      return TextEncoding::Utf8;
    }
  }
  return readIn;
}

std::string_view byteOrderMark(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8Bom:
      return kUtf8Mark;
    case TextEncoding::Utf16LE:
      return kUtf16LEMark;
    case TextEncoding::Utf16BE:
      return kUtf16BEMark;
    case TextEncoding::Utf8:
    case TextEncoding::Windows1252:
      break;
  }
  return {};
}

std::string encodeText(std::string_view utf8, TextEncoding encoding) {
  std::string out;
  if (encoding == TextEncoding::Utf8 || encoding == TextEncoding::Utf8Bom) {
    // The text as it stands, each escape back to its byte.
    out.reserve(utf8.size());
    std::size_t from = 0;
    for (std::size_t at = utf8.find('\xED'); at != std::string_view::npos;
         at = utf8.find('\xED', at + 1)) {
      if (isEscape(utf8, at)) {
        out.append(utf8.substr(from, at - from));
        out += static_cast<char>(escapedByte(utf8, at));
        from = at + 3;
      }
    }
    out.append(utf8.substr(from));
    return out;
  }
  const bool wide = encoding != TextEncoding::Windows1252;
  out.reserve(wide ? utf8.size() * 2 : utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = nextCodePoint(utf8, pos);
    if (wide) {
      appendUtf16(out, isEscapeCodePoint(cp) ? 0xFFFD : cp, encoding == TextEncoding::Utf16BE);
    } else if (isEscapeCodePoint(cp)) {
      out += static_cast<char>(cp - kEscapeBase);
    } else {
      const int byte = codePointToWindows1252(cp);
      out += byte < 0 ? '?' : static_cast<char>(byte);
    }
  }
  return out;
}

std::string encodeLine(std::string_view utf8, TextEncoding encoding) {
  std::string out = encodeText(utf8, encoding);
  out += encodeText("\r\n", encoding);
  return out;
}

}  // namespace vcl::richtext
