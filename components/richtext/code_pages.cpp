/*
 * Maps font charset numbers to code pages and decodes a code page's bytes by asking iconv to turn
 * each byte into UTF-32LE. A ByteDecoder fills a 256-entry table once, at construction. Bytes that
 * only start a character are flagged as lead bytes. For such pages the iconv handle is kept, so
 * sequence() can convert a lead byte and its trail bytes on demand. A page iconv cannot open keeps
 * the Windows-1252 table.
 */
#include "components/richtext/code_pages.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <utility>

#include <iconv.h>

#include "components/richtext/text_codec.h"

namespace vcl::richtext {

namespace {

constexpr std::pair<int, int> kCharsetCodePages[] = {
    {0, 1252},   {77, 10000}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},
    {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
    {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 437}};

// Builds the iconv name of a page: a few pages need their own names, and any other becomes "CP"
// and its number, e.g. 1251 gives "CP1251".
std::string converterName(int codePage) {
  if (codePage == 10000)
    return "MACINTOSH";
  if (codePage == 54936)
    return "GB18030";
  if (codePage == 65001)
    return "UTF-8";
  return "CP" + std::to_string(codePage);
}

iconv_t invalidConverter() {
  return reinterpret_cast<iconv_t>(-1);
}

// Converts `length` bytes (at most 4) to one character; -1 when they are not
// one whole character, -2 when they only start one.
long convert(iconv_t cd, const unsigned char* bytes, std::size_t length) {
  char in[4] = {};
  std::copy(bytes, bytes + std::min<std::size_t>(length, sizeof in), in);
  length = std::min<std::size_t>(length, sizeof in);
  unsigned char out[8] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t inLeft = length;
  std::size_t outLeft = sizeof out;
  // Resets the converter's shift state, so that leftovers from an earlier call never change this
  // result.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // EINVAL means the input ended inside a character; this is how a lone lead byte is told apart
  // from a byte that can start nothing.
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
    return errno == EINVAL ? -2 : -1;
  // Pages with combining marks hold a character back, waiting for a mark.
  if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
    return -1;
  // Exactly 4 output bytes is one UTF-32LE character, and every input byte must have been used;
  // the value is then assembled little-endian.
  if (inLeft != 0 || sizeof out - outLeft != 4)
    return -1;  // nothing, or several characters for one code
  return static_cast<long>(out[0] | (out[1] << 8) | (out[2] << 16) |
                           (static_cast<unsigned long>(out[3]) << 24));
}

}  // namespace

int codePageOfCharset(int charset) {
  for (const auto& [set, page] : kCharsetCodePages) {
    if (set == charset)
      return page;
  }
  return 0;
}

ByteDecoder::ByteDecoder(int codePage) : codePage_(codePage) {
  // Every byte starts as Windows-1252, so a page iconv lacks, and any high byte iconv rejects,
  // still decodes to something.
  for (int b = 0; b < 256; ++b)
    table_[b] = windows1252ToCodePoint(static_cast<unsigned char>(b));
  if (codePage == 1252)
    return;
  iconv_t cd = iconv_open("UTF-32LE", converterName(codePage).c_str());
  if (cd == invalidConverter())
    return;
  bool doubleByte = false;
  for (int b = 0x80; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const long cp = convert(cd, &byte, 1);
    if (cp >= 0) {
      table_[b] = static_cast<char32_t>(cp);
    } else if (cp == -2) {
      lead_[b] = true;
      doubleByte = true;
    }
  }
  // The handle is kept only when some lead byte was found, so isDoubleByte() is true just for such
  // pages; otherwise the table alone decodes.
  if (doubleByte)
    converter_ = cd;
  else
    iconv_close(cd);
}

ByteDecoder::~ByteDecoder() {
  if (converter_ != nullptr)
    iconv_close(static_cast<iconv_t>(converter_));
}

char32_t ByteDecoder::sequence(std::string_view bytes) const {
  if (converter_ == nullptr || bytes.empty() || !lead_[static_cast<unsigned char>(bytes[0])])
    return 0xFFFD;
  const long cp = convert(static_cast<iconv_t>(converter_),
                          reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Waiting is worthwhile only below 4 bytes, because convert reads at most 4; a fourth byte that
  // still does not finish a character gives U+FFFD.
  if (cp == -2 && bytes.size() < 4)
    return kIncomplete;
  return cp >= 0 ? static_cast<char32_t>(cp) : 0xFFFD;
}

}  // namespace vcl::richtext
