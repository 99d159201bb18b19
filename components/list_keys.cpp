/*
 * Turns list keystrokes and typed text into a target row. Each returns -1 whenever the current
 * entry should stay, and callers hand the row to their click handling, which ignores -1.
 */
#include "components/list_keys.h"

#include <algorithm>

#include "platform/text.h"

namespace vcl {

int rowForKey(ListKey key, int current, int count, int pageRows) {
  if (count <= 0)
    return -1;
  // A page moves by the visible rows less one, so one row stays in view.
  const int page = std::max(1, pageRows - 1);
  int row = current;
  switch (key) {
    case ListKey::Up:
      row = current < 0 ? -1 : current - 1;
      break;
    case ListKey::Down:
      row = current + 1;
      break;
    case ListKey::Home:
      row = 0;
      break;
    case ListKey::End:
      row = count - 1;
      break;
    case ListKey::PageUp:
      row = std::max(0, current - page);
      break;
    case ListKey::PageDown:
      // With no current entry, PageDown lands one page from the top: a page of 9 gives row 9, or
      // the last row if the list is shorter.
      row = current < 0 ? std::min(count - 1, page) : std::min(count - 1, current + page);
      break;
  }
  // A move past either end, or onto the same row, reports -1.
  if (row < 0 || row >= count || row == current)
    return -1;
  return row;
}

int rowForTyped(std::string_view typed, int current, int count,
                const std::function<std::string_view(int)>& text) {
  if (typed.empty() || count <= 0)
    return -1;
  // Characters, not bytes: a continuation byte of UTF-8 starts none.
  const auto letters = std::count_if(typed.begin(), typed.end(), [](char c) {
    // Counts only bytes that are not UTF-8 continuation bytes (10xxxxxx), that is, character
    // starts.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  const bool oneLetter = letters == 1;
  // Typing "b" with row 3 current starts the search at row 4; typing "bo" starts at row 3 itself.
  const int start = current < 0 ? 0 : (oneLetter ? current + 1 : current);
  for (int n = 0; n < count; ++n) {
    // The search wraps past the last row back to row 0.
    const int row = (start + n) % count;
    const std::string_view t = text(row);
    if (t.size() >= typed.size() && platform::equalsNoCase(t.substr(0, typed.size()), typed))
      return row;
  }
  return -1;
}

}  // namespace vcl
