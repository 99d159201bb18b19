// Bytes of a text file to UTF-8 text and back. A byte-order mark followed by
// valid UTF-16 (either order) is read as such and written back with it; text
// that is UTF-8 (after its mark, if any) but for a few stray bytes is taken as
// UTF-8, each stray byte kept as an escape that is written back as that byte;
// any other is Windows-1252, whose every byte has a character. So a file read
// and written back unchanged keeps every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vcl::richtext {

enum class TextEncoding { Utf8, Windows1252, Utf8Bom, Utf16LE, Utf16BE };

bool isValidUtf8(std::string_view bytes);
// The same text with each invalid sequence replaced by U+FFFD. An escape
// becomes one U+FFFD, which has its length in bytes, code points and UTF-16
// units: what a view shows and what goes to the clipboard.
std::string toValidUtf8(std::string_view bytes);

// A stray byte (0x80-0xFF) of a text read as UTF-8 is kept in the text as its
// escape: the lone surrogate U+DC00 + byte, which valid UTF-8 never holds, in
// UTF-8's three-byte form. It counts as one code point and one UTF-16 unit.
bool isEscape(std::string_view text, std::size_t pos);
// Valid UTF-8 where escapes may also stand.
bool isEscapedUtf8(std::string_view text);

// The character of a Windows-1252 byte; the five bytes the code page leaves
// unassigned (0x81 0x8D 0x8F 0x90 0x9D) map to the control characters of the
// same value.
char32_t windows1252ToCodePoint(unsigned char byte);
// The byte of a character in Windows-1252, or -1 when it has none.
int codePointToWindows1252(char32_t cp);

void appendUtf8(std::string& out, char32_t cp);
// Decodes one code point at `pos`, advancing it: an escape gives its
// surrogate, a byte that starts no valid sequence U+FFFD.
char32_t nextCodePoint(std::string_view utf8, std::size_t& pos);
int codePointCount(std::string_view utf8);
// Code points and UTF-16 units of UTF-8 text (an escape is one of each).
struct TextCounts {
  int points = 0;
  int units = 0;
};
TextCounts countText(std::string_view utf8);
// Byte offset of code point `index` (clamped to the end).
std::size_t byteOffsetOf(std::string_view utf8, int index);

// CR LF, a lone CR and a lone LF each become one '\n'.
std::string normalizeLineBreaks(std::string_view text);

struct DecodedText {
  std::string text;  // UTF-8, '\n' breaks
  TextEncoding encoding = TextEncoding::Utf8;
};
DecodedText decodeText(std::string_view bytes);

// decodeText on bytes given in pieces cut anywhere (a file as it is read):
// a first pass over them all chooses the encoding, a second decodes them,
// in the same pieces or others. A character, a CR LF or a UTF-16 pair split
// between pieces is carried over to the next.
class TextDecoder {
 public:
  void scan(std::string_view piece);
  // After the last piece scanned: the encoding the text is read in.
  TextEncoding finishScan();
  // Appends the text of the next piece to `out`; `last` on the final one.
  void decode(std::string_view piece, bool last, std::string& out);

 private:
  // Bytes as UTF-8, a stray byte counted, or kept as its escape; or as UTF-16.
  struct Utf8Reader {
    std::string carry;
    std::size_t characters = 0;  // multi-byte ones
    std::size_t strayRuns = 0;
    bool inStray = false;
    void read(std::string_view piece, bool last, std::string* out);
  };
  struct Utf16Reader {
    bool bigEndian = false;
    bool valid = true;
    std::string carry;
    void read(std::string_view piece, bool last, std::string* out);
  };

  enum class Mode { Utf8, Utf16, Windows1252 };

  std::string head_;  // the first bytes, for the marks
  std::uint64_t scanned_ = 0;
  Utf8Reader utf8_;
  Utf16Reader utf16_;
  TextEncoding encoding_ = TextEncoding::Utf8;
  Mode mode_ = Mode::Utf8;
  bool clean_ = false;    // valid UTF-8: no byte to escape
  std::size_t skip_ = 0;  // the mark's bytes, left out of the text
  std::uint64_t decoded_ = 0;
  bool pendingCr_ = false;  // a CR ended the last piece: a LF after it is the same break
  std::string text_;
};

// The encoding a text is saved in: the one it was read in, or UTF-8 when the
// text holds a character that encoding lacks, so that none is ever lost.
TextEncoding encodingToSave(std::string_view utf8, TextEncoding readIn);

// The byte-order mark a file in that encoding starts with ("" for none).
std::string_view byteOrderMark(TextEncoding encoding);

// UTF-8 text to bytes; a character Windows-1252 lacks is written as '?' (see
// encodingToSave). An escape is written as its byte, but in UTF-16 as U+FFFD.
std::string encodeText(std::string_view utf8, TextEncoding encoding);
// One saved line: the text followed by CR LF, both in the encoding.
std::string encodeLine(std::string_view utf8, TextEncoding encoding);

}  // namespace vcl::richtext
