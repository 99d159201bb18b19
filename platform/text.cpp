/*
 * Applies name rules to UTF-8 text: case folding as the key for matching names, walking
 * characters, A-to-Z lowering and comparison, extension tests, splitting, and the
 * trailing-backslash rule. The UTF-8 parts use ICU's macros. Bytes that are not valid UTF-8 are
 * copied through unchanged or counted as one character, so any name can be handled.
 */
#include "platform/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace platform {
std::string foldCase(std::string_view s) {
  // All-ASCII text needs no decoding, because lowering A to Z is its whole fold.
  if (std::all_of(s.begin(), s.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(s);
    for (char& c : out) {
      c = lowerAZ(c);
    }
    return out;
  }
  std::string out;
  out.reserve(s.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int32_t>(s.size());
  std::int32_t i = 0;
  while (i < length) {
    if (bytes[i] < 0x80) {
      out += lowerAZ(static_cast<char>(bytes[i++]));
      continue;
    }
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // For an ill-formed sequence, U8_NEXT has already moved i past it, so exactly those bytes are
    // copied unchanged.
    if (c < 0) {
      out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
      continue;
    }
    // Simple folding maps one code point to one, for example É (C3 89) to é (C3 A9), which is then
    // re-encoded into at most U8_MAX_LENGTH bytes.
    const UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    std::uint8_t buf[U8_MAX_LENGTH];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, folded);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
  }
  return out;
}

std::size_t charLength(std::string_view s) {
  if (s.empty()) {
    return 0;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(bytes, i, static_cast<std::int32_t>(s.size()), c);
  // On an ill-formed start, U8_NEXT may move past several bytes, yet 1 is returned so that a walk
  // resumes at the very next byte.
  return c < 0 ? 1 : static_cast<std::size_t>(i);
}

std::string lowerAZ(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    c = lowerAZ(c);
  }
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAZ(x) == lowerAZ(y);
         });
}

bool hasExtension(std::string_view name, std::string_view ext) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  auto start = static_cast<std::int32_t>(name.size());
  // Steps back four code points from the end, so a name of fewer than four characters never
  // matches. For "clip.avi" start lands on ".avi"; for "song.mp3" the last four characters are
  // ".mp3", which begins with ".mp".
  for (int chars = 0; chars < 4; ++chars) {
    if (start == 0) {
      return false;
    }
    U8_BACK_1(bytes, 0, start);
  }
  return name.substr(static_cast<std::size_t>(start)).substr(0, ext.size()) == ext;
}

std::vector<std::string> splitAt(std::string_view s, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = s.find(separator, start)) != std::string_view::npos;
       start = end + 1) {
    parts.emplace_back(s.substr(start, end - start));
  }
  // The part after the last separator is always added, so "a,,b" gives a, an empty part and b, and
  // "a," ends with an empty part.
  parts.emplace_back(s.substr(start));
  return parts;
}

std::string pathWithBackslash(std::string_view directory) {
  // The length is counted in bytes: "C:\" stays as it is, while "C:\DOS" becomes "C:\DOS\".
  if (directory.size() == 3) {
    return std::string(directory);
  }
  return std::string(directory) + "\\";
}

}  // namespace platform
