// Bytes of a Windows code page to characters, through the C library's
// converters: single-byte pages and the double-byte pages of East Asia, whose
// lead bytes start a two-byte character.
#pragma once

#include <array>
#include <string>

namespace vcl::richtext {

// The code page a font charset number stands for, or 0 for the charsets that
// name none (1, the default charset, and unknown numbers): the document's
// code page applies. Charset 2 (symbol) is 0 too; symbol fonts have their own
// tables.
int codePageOfCharset(int charset);

class ByteDecoder {
 public:
  // A code page the converters do not know decodes as Windows-1252.
  explicit ByteDecoder(int codePage);
  ~ByteDecoder();
  ByteDecoder(const ByteDecoder&) = delete;
  ByteDecoder& operator=(const ByteDecoder&) = delete;

  int codePage() const { return codePage_; }
  bool isDoubleByte() const { return converter_ != nullptr; }
  bool isLeadByte(unsigned char byte) const { return lead_[byte]; }
  char32_t single(unsigned char byte) const { return table_[byte]; }
  // A two-byte character; U+FFFD when the pair is not one.
  char32_t pair(unsigned char lead, unsigned char trail) const;

 private:
  int codePage_;
  std::array<char32_t, 256> table_{};
  std::array<bool, 256> lead_{};
  void* converter_ = nullptr;  // iconv_t, kept for the pairs of a double-byte page
};

}  // namespace vcl::richtext
