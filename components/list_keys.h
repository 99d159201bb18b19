// Keys a list answers to, as rows: the view forwards the key, the list moves
// its current entry to the row given here through the same events as a click.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vcl {

enum class ListKey { Up, Down, Home, End, PageUp, PageDown };

// The row `key` brings the current entry to, in a list of `count` rows of
// which `pageRows` are visible; -1 when it stays where it is (at either end,
// an empty list, or Up with no current entry).
int rowForKey(ListKey key, int current, int count, int pageRows);

// The row typed letters lead to: the next entry whose text begins with them,
// letter case aside, wrapping round the end. A single letter looks from the
// entry after the current one (typing it again steps through the entries with
// that letter); longer typing keeps the current entry while it still matches.
// -1 when no entry matches.
int rowForTyped(std::string_view typed, int current, int count,
                const std::function<std::string_view(int)>& text);

}  // namespace vcl
