// The numbered and bulleted lists of an RTF document as its list tables
// define them (\listtable, \listoverridetable): the number a list item shows
// when the writer gave none in the item itself (\listtext), as some word
// processors write their lists.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "components/richtext/numbering.h"

namespace vcl::richtext {

class RtfLists {
 public:
  static constexpr int kLevels = 9;

  // While the list table is read: a list starts, then its levels, each with
  // its words and the characters of its text; the list's id comes last.
  void startList();
  void startLevel();
  // \listid, \levelnfc, \levelnfcn, \levelstartat, \levelfollow.
  void tableWord(std::string_view word, int param);
  // A character of the current level's \leveltext: its length, then the
  // text, where codes 0 to 8 stand for the numbers of levels 1 to 9.
  void levelTextCharacter(char32_t cp);

  // While the override table is read: \listoverride starts one; \listid and
  // \ls give the list and the number paragraphs name it by.
  void overrideWord(std::string_view word, int param);

  // The text an item at `level` of the list that paragraphs call `override`
  // shows before its own, with what follows it (a tab unless the level says
  // a space or nothing); counts the item. "" for a list not defined.
  std::u32string nextItem(int override, int level);

 private:
  struct Level {
    NumberStyle style = NumberStyle::Arabic;
    int start = 1;
    int follow = 0;       // 0 a tab, 1 a space, 2 nothing
    std::u32string text;  // as written: its length first
  };
  struct List {
    int id = 0;
    std::vector<Level> levels;
    std::array<int, kLevels> counts{};  // 0: not counted since a higher level was
  };

  List* listOf(int override);

  std::vector<List> lists_;
  std::map<int, int> overrides_;  // \ls number to \listid
  int pendingOverride_ = 0;
  int pendingListId_ = 0;
};

}  // namespace vcl::richtext
