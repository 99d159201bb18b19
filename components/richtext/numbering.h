// Numbers as word processors write them beside notes and list items.
#pragma once

#include <string>

namespace vcl::richtext {

enum class NumberStyle {
  Arabic,       // 1, 2, 3
  ArabicZero,   // 01, 02 ... 10
  UpperRoman,   // I, II, III
  LowerRoman,   // i, ii, iii
  UpperLetter,  // A ... Z, AA, BB
  LowerLetter,  // a ... z, aa, bb
  Symbols,      // *, †, ‡, §, then doubled: **, ††
  None,         // no number shown
};

// The UTF-8 text of `n` (at least 1; smaller numbers show as 1) in a style.
std::string numberText(int n, NumberStyle style);

}  // namespace vcl::richtext
