// Our own reader of RTF content into a formatted document: groups, control
// words, font and colour tables, bold, italic, underline, size, colour,
// paragraphs, line breaks, tabs, table cells (nested ones too), \'hh bytes in
// the code page of their font's charset (or \cpg, or the document's
// \ansicpg; double-byte pages included) and \uN escapes; symbol-font
// characters as their Unicode look-alikes. Text is shown as a word processor
// shows it: hidden text (\v) left out, \caps in capitals, the text of shapes'
// text boxes where the shape is anchored, footnotes after the text, a field's
// result (or, with none, what a placeholder field displays). Destinations that
// hold no visible text are skipped. Work and memory stay proportional to the
// input, and malformed input yields the text read up to the fault.
#pragma once

#include <string_view>

#include "components/richtext/document.h"

namespace vcl::richtext {

// Content that starts with "{\rtf".
bool looksLikeRtf(std::string_view bytes);

struct RtfReadResult {
  Document document;
  bool wellFormed = true;  // false: braces unbalanced, nesting too deep, a truncated escape
};

// Groups nested deeper than this end the reading (the text so far is kept).
inline constexpr int kMaxRtfNesting = 256;

RtfReadResult readRtf(std::string_view bytes);

}  // namespace vcl::richtext
