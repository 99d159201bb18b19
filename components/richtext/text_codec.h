// Bytes of a text file to UTF-8 text and back. A byte-order mark followed by
// valid UTF-16 (either order) or UTF-8 is read as such and written back with
// it; other text that is valid UTF-8 is taken as such; any other is
// Windows-1252, whose every byte has a character, so a file read and written
// back unchanged keeps every byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vcl::richtext {

enum class TextEncoding { Utf8, Windows1252, Utf8Bom, Utf16LE, Utf16BE };

bool isValidUtf8(std::string_view bytes);
// The same text with each invalid sequence replaced by U+FFFD.
std::string toValidUtf8(std::string_view bytes);

// The character of a Windows-1252 byte; the five bytes the code page leaves
// unassigned (0x81 0x8D 0x8F 0x90 0x9D) map to the control characters of the
// same value.
char32_t windows1252ToCodePoint(unsigned char byte);
// The byte of a character in Windows-1252, or -1 when it has none.
int codePointToWindows1252(char32_t cp);

void appendUtf8(std::string& out, char32_t cp);
// Decodes one code point of valid UTF-8 at `pos`, advancing it.
char32_t nextCodePoint(std::string_view utf8, std::size_t& pos);
int codePointCount(std::string_view utf8);
// Byte offset of code point `index` (clamped to the end).
std::size_t byteOffsetOf(std::string_view utf8, int index);

// CR LF, a lone CR and a lone LF each become one '\n'.
std::string normalizeLineBreaks(std::string_view text);
// The same within the text's own buffer, which only shrinks.
void normalizeLineBreaksInPlace(std::string& text);

struct DecodedText {
  std::string text;  // UTF-8, '\n' breaks
  TextEncoding encoding = TextEncoding::Utf8;
};
DecodedText decodeText(std::string_view bytes);
// The same, reusing the bytes' buffer when they are UTF-8 already (the
// common case): a large file is then held once, not twice.
DecodedText decodeTextInPlace(std::string&& bytes);

// The encoding a text is saved in: the one it was read in, or UTF-8 when the
// text holds a character that encoding lacks, so that none is ever lost.
TextEncoding encodingToSave(std::string_view utf8, TextEncoding readIn);

// The byte-order mark a file in that encoding starts with ("" for none).
std::string_view byteOrderMark(TextEncoding encoding);

// UTF-8 text to bytes; a character Windows-1252 lacks is written as '?' (see
// encodingToSave).
std::string encodeText(std::string_view utf8, TextEncoding encoding);
// One saved line: the text followed by CR LF, both in the encoding.
std::string encodeLine(std::string_view utf8, TextEncoding encoding);

}  // namespace vcl::richtext
