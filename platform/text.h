// Small string rules shared by every layer above the platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Lower-cases the letters A to Z only; every other byte (accents included) stays.
std::string lowerAZ(std::string_view s);

// Unicode simple case folding, one code point at a time (Été, été and ÉTÉ
// fold alike): the key of every match of names without regard to case. Bytes
// that are not UTF-8 stay as they are.
std::string foldCase(std::string_view s);

// The byte length of the UTF-8 character starting `s` (1 for a byte that
// starts none, so that any name can be walked); 0 for an empty `s`.
std::size_t charLength(std::string_view s);

// Compares without regard to the case of A-Z (and a-z).
bool equalsNoCase(std::string_view a, std::string_view b);

// Extension test on a lower-cased name: the last four characters (code
// points, not bytes) of `name` begin with `ext` (".avi", ".wav", ".mid",
// ".bmp", ".ico", ".rmi" or ".mp").
bool hasExtension(std::string_view name, std::string_view ext);

// The path rule of both panes: a directory of exactly three characters (a drive
// root such as C:\) stays as it is, any other gains one trailing backslash.
std::string pathWithBackslash(std::string_view directory);

// The parts of `s` between each `separator` (an empty `s` is one empty part).
std::vector<std::string> split(std::string_view s, char separator);

}  // namespace platform
