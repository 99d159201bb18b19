// The keys a list answers to: the row each key or typed prefix leads to, and
// what each list raises on the way, the same events as its arrows and clicks.
#include "components/list_keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/directory_list_box.h"
#include "components/file_list_box.h"
#include "components/list_box.h"
#include "tests/components/folders_fixture.h"
#include "tests/support/doubles.h"

namespace {

using vcl::ListKey;

TEST(ListKeys, RowForEachKey) {
  struct Case {
    ListKey key;
    int current, count, page, row;
  };
  const Case cases[] = {
      {ListKey::Down, -1, 5, 3, 0},      {ListKey::Down, 4, 5, 3, -1},
      {ListKey::Up, -1, 5, 3, -1},       {ListKey::Up, 0, 5, 3, -1},
      {ListKey::Up, 3, 5, 3, 2},         {ListKey::Home, 3, 5, 3, 0},
      {ListKey::Home, 0, 5, 3, -1},      {ListKey::Home, -1, 5, 3, 0},
      {ListKey::End, 1, 5, 3, 4},        {ListKey::End, 4, 5, 3, -1},
      {ListKey::End, -1, 5, 3, 4},       {ListKey::PageDown, 0, 10, 4, 3},
      {ListKey::PageDown, 8, 10, 4, 9},  {ListKey::PageDown, 9, 10, 4, -1},
      {ListKey::PageDown, -1, 10, 4, 3}, {ListKey::PageUp, 9, 10, 4, 6},
      {ListKey::PageUp, 2, 10, 4, 0},    {ListKey::PageUp, 0, 10, 4, -1},
      {ListKey::PageUp, -1, 10, 4, 0},   {ListKey::PageDown, 0, 10, 1, 1},  // one row: one step
      {ListKey::End, -1, 0, 3, -1},      {ListKey::Home, -1, 0, 3, -1},     // empty list
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(vcl::rowForKey(c.key, c.current, c.count, c.page), c.row) << "case " << i;
  }
}

TEST(ListKeys, RowForTypedLetters) {
  const std::vector<std::string> names = {"alpha", "Beta", "bravo", "[Bureau]", "Été", "été2"};
  auto text = [&](int i) -> std::string_view { return names[static_cast<std::size_t>(i)]; };
  const int n = static_cast<int>(names.size());
  struct Case {
    const char* typed;
    int current, row;
  };
  const Case cases[] = {
      {"b", -1, 1},  // from nothing: the first match, letter case aside
      {"b", 1, 2},   // one letter again: the next entry with it
      {"b", 2, 1},   // ... wrapping round
      {"br", 1, 2},  // more letters: the first entry they begin
      {"be", 1, 1},  // the current entry still matches: it stays
      {"[", 0, 3},   // a folder of the file list as it is shown
      {"É", 0, 4},   // one letter of two bytes
      {"É", 4, 4},   // the only entry with it: the current one again
      {"z", 0, -1},  // none
      {"", 0, -1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const int row = vcl::rowForTyped(c.typed, c.current, n, text);
    EXPECT_EQ(row, c.row) << "case " << i << " '" << c.typed << "'";
  }
}

// One key or typed prefix and what it leaves: the current entry and the
// events raised, in order.
struct Step {
  std::function<void()> act;
  int current;
  std::string events;
};

template <typename List>
void runSteps(List& list, std::string& events, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    events.clear();
    steps[i].act();
    EXPECT_EQ(list.ItemIndex(), steps[i].current) << "step " << i;
    EXPECT_EQ(events, steps[i].events) << "step " << i;
    if constexpr (requires { list.isConsistent(); }) {
      EXPECT_TRUE(list.isConsistent()) << "step " << i;
    }
  }
}

// The list's clicks and changes, in order, written into `events`.
template <typename List>
void recordEvents(List& list, std::string& events) {
  list.OnClick = [&events](vcl::TObject*) { events += "click "; };
  if constexpr (requires { list.OnChange; })
    list.OnChange = [&events](vcl::TObject*) { events += "change "; };
}

class ListKeysOnFolders : public componenttest::OnFolders {
 protected:
  ListKeysOnFolders()
      : OnFolders({"c/docs/Archives/", "c/docs/brouillons/", "c/docs/Courrier/", "c/docs/alpha.txt",
                   "c/docs/Beta.txt", "c/docs/bravo.txt", "c/docs/charlie.txt", "c/docs/delta.txt",
                   "c/docs/echo.txt", "c/docs/foxtrot.txt"}) {}
};

// The file list raises its click, then its change when the current entry moved,
// exactly as for the arrows; a key that moves nothing raises nothing.
TEST_F(ListKeysOnFolders, FileList) {
  vcl::TFileListBox list("file1", nullptr, 0, 0, 177, 100, *fs_);
  std::string events;
  recordEvents(list, events);
  list.HandleNeeded();
  ASSERT_EQ(list.Count(), 7);
  runSteps(list, events,
           {
               {[&] { list.userKey(ListKey::End, 3); }, 6, "click change "},
               {[&] { list.userKey(ListKey::End, 3); }, 6, ""},
               {[&] { list.userKey(ListKey::PageUp, 3); }, 4, "click change "},
               {[&] { list.userKey(ListKey::Home, 3); }, 0, "click change "},
               {[&] { list.userKey(ListKey::Up, 3); }, 0, ""},
               {[&] { list.userKey(ListKey::PageDown, 3); }, 2, "click change "},
               {[&] { list.userKey(ListKey::Down, 3); }, 3, "click change "},
               {[&] { list.userType("b"); }, 1, "click change "},
               {[&] { list.userType("b"); }, 2, "click change "},
               {[&] { list.userType("bra"); }, 2, "click "},  // still matching: a click alone
               {[&] { list.userType("z"); }, 2, ""},
           });
  EXPECT_TRUE(list.Selected(2));
  EXPECT_FALSE(list.Selected(1));
}

// The folder list highlights the entry reached and raises only its click; it
// never opens the folder.
TEST_F(ListKeysOnFolders, DirectoryList) {
  vcl::TDirectoryListBox dirs("dir1", nullptr, 0, 0, 177, 100, *fs_, width_);
  std::string events;
  recordEvents(dirs, events);
  dirs.HandleNeeded();
  ASSERT_EQ(dirs.Count(), 5);  // C:\, docs, Archives, brouillons, Courrier
  ASSERT_EQ(dirs.ItemIndex(), 1);
  runSteps(dirs, events,
           {
               {[&] { dirs.userKey(ListKey::End, 10); }, 4, "click "},
               {[&] { dirs.userKey(ListKey::Home, 10); }, 0, "click "},
               {[&] { dirs.userKey(ListKey::Down, 10); }, 1, "click "},
               {[&] { dirs.userKey(ListKey::PageDown, 3); }, 3, "click "},
               {[&] { dirs.userType("a"); }, 2, "click "},
               {[&] { dirs.userType("c"); }, 4, "click "},  // the folder, not the drive C:\ first
               {[&] { dirs.userType("c"); }, 0, "click "},  // then round to the root
           });
  EXPECT_EQ(dirs.Directory(), "C:\\docs");
}

TEST(ListKeysOnBasket, ClickForEveryMove) {
  vcl::TListBox box("ListBox1", nullptr, 0, 0, 10, 10);
  box.SetSorted(true);
  for (const char* t : {"c:\\a\\x.txt", "c:\\a\\y.txt", "c:\\b\\z.txt", "d:\\w.txt"})
    box.Add(t);
  std::string events;
  recordEvents(box, events);
  runSteps(box, events,
           {
               {[&] { box.userKey(ListKey::Up, 2); }, -1, ""},
               {[&] { box.userKey(ListKey::PageDown, 2); }, 1, "click "},
               {[&] { box.userKey(ListKey::End, 2); }, 3, "click "},
               {[&] { box.userType("c"); }, 0, "click "},
               {[&] { box.userType("c:\\b"); }, 2, "click "},
               {[&] { box.userKey(ListKey::Home, 2); }, 0, "click "},
           });
}

}  // namespace
