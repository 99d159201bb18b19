#include "components/richtext/text_codec.h"

#include <array>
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

// A text that is not valid UTF-8 is still read as UTF-8 when its valid
// multi-byte characters are at least as many as its runs of stray bytes: a
// UTF-8 text cut inside a character, or with a few bytes of another encoding
// pasted in. A Windows-1252 text has stray bytes wherever it has an accent and
// almost never a valid multi-byte character.
bool isMostlyUtf8(std::string_view bytes) {
  std::size_t characters = 0;
  std::size_t strayRuns = 0;
  bool inStray = false;
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      inStray = false;
      continue;
    }
    const std::size_t len = validSequenceLength(bytes, pos);
    if (len == 0) {
      strayRuns += inStray ? 0 : 1;
      inStray = true;
      ++pos;
    } else {
      ++characters;
      inStray = false;
      pos += len;
    }
  }
  return strayRuns <= characters;
}

// The text with each byte that starts no valid sequence as its escape.
std::string escapeStrayBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 64);
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t len = validSequenceLength(bytes, pos);
    if (len == 0) {
      appendEscape(out, static_cast<unsigned char>(bytes[pos]));
      ++pos;
    } else {
      out.append(bytes.substr(pos, len));
      pos += len;
    }
  }
  return out;
}
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

// UTF-16 bytes in the given order to UTF-8; false when they are not valid
// UTF-16 (an odd length, a lone surrogate), which then is read otherwise.
bool utf16ToUtf8(std::string_view bytes, bool bigEndian, std::string& out) {
  if (bytes.size() % 2 != 0)
    return false;
  out.reserve(bytes.size() + bytes.size() / 2);
  auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t cp = unit(i);
    if (cp >= 0xDC00 && cp <= 0xDFFF)
      return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 3 >= bytes.size())
        return false;
      const char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF)
        return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    appendUtf8(out, cp);
  }
  return true;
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
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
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

int codePointCount(std::string_view utf8) {
  int count = 0;
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      ++count;
  }
  return count;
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
  // With the spare room an editor's text keeps for typing, so that taking a
  // loaded text in does not copy it again.
  out.reserve(text.size() + text.size() / 32 + 64);
  std::size_t from = 0;
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', from)) {
    out.append(text.substr(from, cr - from));
    out += '\n';
    from = cr + 1;
    if (from < text.size() && text[from] == '\n')
      ++from;
  }
  out.append(text.substr(from));
  return out;
}

void normalizeLineBreaksInPlace(std::string& text) {
  std::size_t cr = text.find('\r');
  if (cr == std::string::npos)
    return;
  std::size_t out = cr;
  while (cr != std::string::npos) {
    text[out++] = '\n';
    std::size_t from = cr + 1;
    if (from < text.size() && text[from] == '\n')
      ++from;
    cr = text.find('\r', from);
    const std::size_t run = (cr == std::string::npos ? text.size() : cr) - from;
    std::memmove(text.data() + out, text.data() + from, run);
    out += run;
  }
  text.resize(out);
}

DecodedText decodeTextInPlace(std::string&& bytes) {
  DecodedText result;
  const std::string_view view = bytes;
  const bool marked = view.substr(0, 3) == kUtf8Mark && isValidUtf8(view.substr(3));
  if (!marked &&
      (view.substr(0, 2) == byteOrderMark(TextEncoding::Utf16LE) ||
       view.substr(0, 2) == byteOrderMark(TextEncoding::Utf16BE) || !isValidUtf8(view))) {
    return decodeText(view);
  }
  if (marked) {
    result.encoding = TextEncoding::Utf8Bom;
    bytes.erase(0, 3);
  }
  normalizeLineBreaksInPlace(bytes);
  result.text = std::move(bytes);
  return result;
}

DecodedText decodeText(std::string_view bytes) {
  DecodedText result;
  for (const TextEncoding marked : {TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
    std::string utf8;
    if (bytes.substr(0, 2) == byteOrderMark(marked) &&
        utf16ToUtf8(bytes.substr(2), marked == TextEncoding::Utf16BE, utf8)) {
      result.encoding = marked;
      result.text = normalizeLineBreaks(utf8);
      return result;
    }
  }
  const bool marked = bytes.substr(0, 3) == kUtf8Mark;
  const std::string_view body = marked ? bytes.substr(3) : bytes;
  result.encoding = marked ? TextEncoding::Utf8Bom : TextEncoding::Utf8;
  if (isValidUtf8(body)) {
    result.text = normalizeLineBreaks(body);
    return result;
  }
  if (isMostlyUtf8(bytes)) {  // the mark counts for UTF-8
    result.text = normalizeLineBreaks(escapeStrayBytes(body));
    return result;
  }
  result.encoding = TextEncoding::Windows1252;
  std::string utf8;
  utf8.reserve(bytes.size() + bytes.size() / 4);
  for (const char c : bytes)
    appendUtf8(utf8, windows1252ToCodePoint(static_cast<unsigned char>(c)));
  result.text = normalizeLineBreaks(utf8);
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
