/*
 * Collects an RTF document's list definitions and override mappings as the reader passes their
 * words in, then makes the number text of each list item. Words go to the last list and its last
 * level. Caps on lists, levels, level text and overrides bound what malformed input can allocate;
 * words past a cap fall on the last entry kept. nextItem keeps a count per level and expands the
 * level's text, putting formatted numbers where level codes stand.
 */
#include "components/richtext/rtf_lists.h"

#include <algorithm>

#include "components/richtext/text_codec.h"

namespace vcl::richtext {

namespace {

// The number styles of \levelnfc.
NumberStyle styleOf(int nfc) {
  switch (nfc) {
    case 1:
      return NumberStyle::UpperRoman;
    case 2:
      return NumberStyle::LowerRoman;
    case 3:
      return NumberStyle::UpperLetter;
    case 4:
      return NumberStyle::LowerLetter;
    case 22:
      return NumberStyle::ArabicZero;
    case 23:  // a bullet: the level's text holds it
    case 255:
      return NumberStyle::None;
    default:
      return NumberStyle::Arabic;
  }
}

// Lists and levels a document may define; more are malformed input.
constexpr std::size_t kMaxLists = 4096;
constexpr std::size_t kMaxLevelText = 64;

}  // namespace

void RtfLists::startList() {
  if (lists_.size() < kMaxLists)
    lists_.emplace_back();
}

void RtfLists::startLevel() {
  if (!lists_.empty() && lists_.back().levels.size() < kLevels)
    lists_.back().levels.emplace_back();
}

void RtfLists::tableWord(std::string_view word, int param) {
  if (lists_.empty())
    return;
  List& list = lists_.back();
  if (word == "listid") {
    list.id = param;
    return;
  }
  // Level words that come before any \listlevel have nowhere to go and are dropped.
  if (list.levels.empty())
    return;
  Level& level = list.levels.back();
  if (word == "levelnfc" || word == "levelnfcn")
    level.style = styleOf(param);
  else if (word == "levelstartat")
    level.start = param;
  else if (word == "levelfollow")
    level.follow = param;
}

void RtfLists::levelTextCharacter(char32_t cp) {
  if (lists_.empty() || lists_.back().levels.empty())
    return;
  std::u32string& text = lists_.back().levels.back().text;
  if (text.size() < kMaxLevelText)
    text += cp;
}

void RtfLists::overrideWord(std::string_view word, int param) {
  if (word == "listoverride") {
    pendingListId_ = pendingOverride_ = 0;
  } else if (word == "listid") {
    pendingListId_ = param;
  } else if (word == "ls") {
    pendingOverride_ = param;
  } else {
    return;
  }
  // Whichever word completes the pair records it, in either order; emplace keeps the first list
  // given for an \ls number.
  if (pendingOverride_ != 0 && pendingListId_ != 0 && overrides_.size() < kMaxLists)
    overrides_.emplace(pendingOverride_, pendingListId_);
}

RtfLists::List* RtfLists::listOf(int override) {
  const auto id = overrides_.find(override);
  if (id == overrides_.end())
    return nullptr;
  const auto list =
      std::find_if(lists_.begin(), lists_.end(), [&](const List& l) { return l.id == id->second; });
  return list == lists_.end() || list->levels.empty() ? nullptr : &*list;
}

std::u32string RtfLists::nextItem(int override, int level) {
  List* list = listOf(override);
  if (list == nullptr)
    return {};
  level = std::clamp(level, 0, static_cast<int>(list->levels.size()) - 1);
  const auto at = static_cast<std::size_t>(level);
  // The first item at a level takes the level's start, and later ones count on. Deeper counts go
  // back to 0, so a sub-list begins again at its own start after its parent's next item.
  list->counts[at] = list->counts[at] == 0 ? list->levels[at].start : list->counts[at] + 1;
  std::fill(list->counts.begin() + level + 1, list->counts.end(), 0);

  const std::u32string& text = list->levels[at].text;
  std::u32string out;
  // text[0] is the length, capped at what the text holds. Example: {2, 0, '.'} with level 0 at 3
  // in Arabic gives "3.".
  const std::size_t length = text.empty() ? 0 : std::min<std::size_t>(text[0], text.size() - 1);
  for (std::size_t i = 1; i <= length; ++i) {
    const char32_t c = text[i];
    if (c >= kLevels) {
      out += c;
      continue;
    }
    if (c >= list->levels.size())
      continue;
    const Level& shown = list->levels[c];
    // A level not counted yet shows its start.
    const int count = list->counts[c] == 0 ? shown.start : list->counts[c];
    const std::string number = numberText(count, shown.style);
    for (std::size_t p = 0; p < number.size();)
      out += nextCodePoint(number, p);
  }
  // The follow character goes on whenever the level text had a length, even if nothing came out of
  // it.
  if (!out.empty() || length > 0) {
    const int follow = list->levels[at].follow;
    if (follow == 0)
      out += U'\t';
    else if (follow == 1)
      out += U' ';
  }
  return out;
}

}  // namespace vcl::richtext
