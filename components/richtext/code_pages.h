// Bytes of a Windows code page to characters, through the C library's
// converters: single-byte pages, and the multi-byte pages (East Asia's
// double-byte pages, GB18030, UTF-8), whose lead bytes start a longer
// character.
#pragma once

#include <array>
#include <string>
#include <string_view>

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
  // The character of a lead byte and the bytes after it (at most 4 in all):
  // kIncomplete while more bytes may make one, U+FFFD when they cannot.
  static constexpr char32_t kIncomplete = 0xFFFFFFFF;
  char32_t sequence(std::string_view bytes) const;

 private:
  int codePage_;
  std::array<char32_t, 256> table_{};
  std::array<bool, 256> lead_{};
  void* converter_ = nullptr;  // iconv_t, kept for the pairs of a double-byte page
};

}  // namespace vcl::richtext
