/*
 * Turns a note or list-item number into text in one NumberStyle. Styles that would grow too long
 * fall back to decimal digits: Roman numerals from 4000 up, letters past 416, symbols past 64.
 */
#include "components/richtext/numbering.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vcl::richtext {

namespace {

// Greedy: the largest value that still fits is taken each time, e.g. 1994 gives m, cm, xc, iv,
// which is "mcmxciv".
std::string roman(int n, bool upper) {
  static constexpr std::array<std::pair<int, const char*>, 13> kDigits = {{{1000, "m"},
                                                                           {900, "cm"},
                                                                           {500, "d"},
                                                                           {400, "cd"},
                                                                           {100, "c"},
                                                                           {90, "xc"},
                                                                           {50, "l"},
                                                                           {40, "xl"},
                                                                           {10, "x"},
                                                                           {9, "ix"},
                                                                           {5, "v"},
                                                                           {4, "iv"},
                                                                           {1, "i"}}};
  std::string out;
  for (const auto& [value, digits] : kDigits) {
    for (; n >= value; n -= value)
      out += digits;
  }
  if (upper)
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c - 'a' + 'A'; });
  return out;
}

// The letter of n, repeated once more for every round of the alphabet.
std::string repeated(int n, int count, const std::string* signs) {
  std::string out;
  // Example: n 28 with 26 letters makes 2 rounds of index 1, giving "bb"; n 26 gives a single "z".
  for (int i = 0; i <= (n - 1) / count; ++i)
    out += signs[(n - 1) % count];
  return out;
}

}  // namespace

std::string numberText(int n, NumberStyle style) {
  // Beyond this a number is no longer worth spelling in letters or symbols.
  n = std::clamp(n, 1, 32767);
  switch (style) {
    case NumberStyle::Arabic:
      break;
    case NumberStyle::ArabicZero:
      // 7 gives "07"; 10 and above are left as they are.
      return n < 10 ? "0" + std::to_string(n) : std::to_string(n);
    case NumberStyle::UpperRoman:
    case NumberStyle::LowerRoman:
      if (n < 4000)
        return roman(n, style == NumberStyle::UpperRoman);
      break;
    case NumberStyle::UpperLetter:
    case NumberStyle::LowerLetter: {
      std::string letters[26];
      for (int i = 0; i < 26; ++i)
        letters[i] =
            std::string(1, static_cast<char>((style == NumberStyle::UpperLetter ? 'A' : 'a') + i));
      if (n <= 26 * 16)
        return repeated(n, 26, letters);
      break;
    }
    case NumberStyle::Symbols: {
      // These are strings rather than chars because the dagger signs take more than one UTF-8
      // byte.
      static const std::string kSigns[] = {"*", "†", "‡", "§"};
      if (n <= 4 * 16)
        return repeated(n, 4, kSigns);
      break;
    }
    case NumberStyle::None:
      return {};
  }
  return std::to_string(n);
}

}  // namespace vcl::richtext
