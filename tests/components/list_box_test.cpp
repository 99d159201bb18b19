// The sorted list box: where items go, bulk addition, duplicate removal.
#include "components/list_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only each item's shown text is kept, in list order, so the attached objects play no part in
// comparisons.
std::vector<std::string> texts(const vcl::TListBox& box) {
  std::vector<std::string> out;
  for (const auto& item : box.Items())
    out.push_back(item.text);
  return out;
}

// The DuplicateRemoval test checks only resets: it expects a single reset when runs are removed,
// and none when nothing changes.
struct Counter : vcl::ComponentObserver {
  int inserted = 0, removed = 0, resets = 0;
  void rowsInserted(vcl::TComponent&, int, int) override { ++inserted; }
  void rowsRemoved(vcl::TComponent&, int, int) override { ++removed; }
  void rowsReset(vcl::TComponent&) override { ++resets; }
};

struct AddCase {
  std::vector<std::string> added;
  std::vector<std::string> expected;
};

// gtest shows each case by its added texts, such as "add b a c".
void PrintTo(const AddCase& c, std::ostream* os) {
  *os << "add";
  for (const auto& t : c.added)
    *os << ' ' << t;
}

class SortedAdd : public ::testing::TestWithParam<AddCase> {};

// One by one or in a batch, the list ends in the same order.
TEST_P(SortedAdd, OneByOneAndInBulkGiveTheSameOrder) {
  vcl::TListBox single("single", nullptr, 0, 0, 10, 10);
  vcl::TListBox bulk("bulk", nullptr, 0, 0, 10, 10);
  single.SetSorted(true);
  bulk.SetSorted(true);
  // Both lists start with one item, so the batched additions must merge around an item already in
  // place.
  bulk.Add("m-already");
  single.Add("m-already");
  // The bulk list's additions between BeginUpdate and EndUpdate must end in the order that
  // one-by-one insertion gives.
  bulk.BeginUpdate();
  for (const auto& t : GetParam().added) {
    single.Add(t);
    bulk.Add(t);
  }
  bulk.EndUpdate();
  std::vector<std::string> expected = GetParam().expected;
  EXPECT_EQ(texts(single), expected);
  EXPECT_EQ(texts(bulk), expected);
  EXPECT_TRUE(single.isConsistent());
  EXPECT_TRUE(bulk.isConsistent());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SortedAdd,
    ::testing::Values(AddCase{{"b", "a", "c"}, {"a", "b", "c", "m-already"}},
                      // Letter case is ignored; exactly equal texts stand together.
                      AddCase{{"x", "X", "x", "B"}, {"B", "m-already", "X", "x", "x"}},
                      // Accented letters stand among their base letters.
                      AddCase{{"été", "zèbre", "Eté", "ecole"},
                              {"ecole", "Eté", "été", "m-already", "zèbre"}},
                      AddCase{{}, {"m-already"}}));

// The traced index of "e" is 1 before Add("a"), 2 after it, 4 after "d" and "b" are added in a
// batch, and 3 once "a" is deleted. Deleting "e" itself leaves no selection, so ItemIndex is -1.
TEST(ListBox, SelectionFollowsItsItemThroughAdditionsAndDeletions) {
  vcl::TListBox box("box", nullptr, 0, 0, 10, 10);
  box.SetSorted(true);
  for (const char* t : {"c", "e"})
    box.Add(t);
  box.SetItemIndex(1);  // "e"
  box.Add("a");
  EXPECT_EQ(box.Item(box.ItemIndex()), "e");
  box.BeginUpdate();
  box.Add("d");
  box.Add("b");
  box.EndUpdate();
  EXPECT_EQ(box.Item(box.ItemIndex()), "e");
  box.Delete(0);
  EXPECT_EQ(box.Item(box.ItemIndex()), "e");
  box.Delete(box.ItemIndex());
  EXPECT_EQ(box.ItemIndex(), -1);
}

// The second argument is the item's object. The three "c:\a.txt" texts form one run, and the first
// is kept with the object "C:\A.txt". "c:\É.txt" and "c:\é.txt" differ only in case, so both stay.
TEST(ListBox, DuplicateRemovalKeepsTheFirstOfEachRunAndCaseVariants) {
  vcl::TListBox box("box", nullptr, 0, 0, 10, 10);
  box.SetSorted(true);
  box.Add("c:\\a.txt", "C:\\A.txt");
  box.Add("c:\\a.txt", "C:\\a.TXT");
  box.Add("c:\\é.txt", "first");
  box.Add("c:\\É.txt", "other");
  box.Add("c:\\a.txt", "third");
  Counter counter;
  box.addObserver(&counter);
  box.DeleteAdjacentDuplicates();
  EXPECT_EQ(texts(box), (std::vector<std::string>{"c:\\a.txt", "c:\\É.txt", "c:\\é.txt"}));
  EXPECT_EQ(box.Object(0), "C:\\A.txt");
  EXPECT_EQ(counter.resets, 1);
  box.DeleteAdjacentDuplicates();
  EXPECT_EQ(counter.resets, 1);  // nothing left to remove: no notice
}

// The box is unsorted. From no selection, the first +1 selects index 0 and the second moves to 1;
// each move counts as a click.
TEST(ListBox, UserInputMovesTheSelectionAndRaisesClick) {
  vcl::TListBox box("box", nullptr, 0, 0, 10, 10);
  for (const char* t : {"a", "b"})
    box.Add(t);
  int clicks = 0;
  box.OnClick = [&](vcl::TObject*) { ++clicks; };
  box.userKey(-1);  // nothing selected, going up: nothing
  EXPECT_EQ(clicks, 0);
  box.userKey(+1);
  box.userKey(+1);
  box.userKey(+1);  // at the end: nothing
  EXPECT_EQ(box.ItemIndex(), 1);
  EXPECT_EQ(clicks, 2);
  box.userClick(1);  // the selected item again: a click all the same
  EXPECT_EQ(clicks, 3);
}

}  // namespace
