// A list of texts with single selection. Sorted, it keeps its items in
// alphabetical order of the user's language without regard to letter case,
// each new item at its sorted place. Each item carries an attached object: here a text (the
// on-disk path a basket entry was made from).
#pragma once

#include <string>
#include <vector>

#include "components/control.h"
#include "components/list_keys.h"

namespace vcl {

struct TListItem {
  std::string text;
  std::string object;
};

class TListBox : public TControl {
 public:
  using TControl::TControl;

  // Sorting a list puts the items it already holds in order.
  void SetSorted(bool v);

  int Count() const { return static_cast<int>(items_.size()); }
  const std::vector<TListItem>& Items() const { return items_; }
  const std::string& Item(int index) const {
    return items_.at(static_cast<std::size_t>(index)).text;
  }
  const std::string& Object(int index) const {
    return items_.at(static_cast<std::size_t>(index)).object;
  }

  // Adds at the sorted place (at the end when not sorted) and returns the
  // position; inside BeginUpdate/EndUpdate the item is only queued (-1).
  int Add(std::string text, std::string object = {});
  // Many additions at once: queued items are sorted among themselves once and
  // merged into the list at EndUpdate, with one reset notice.
  void BeginUpdate() { ++updating_; }
  void EndUpdate();

  void Delete(int index);
  // Of each run of neighbours with exactly equal texts, keeps the first; one
  // pass, one reset notice when anything went.
  void DeleteAdjacentDuplicates();
  void Clear();

  // The selected item, or -1.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;

  // The user clicked item `index`: it becomes the selection; the click event follows.
  void userClick(int index);
  // Arrow key: the selection moves one item; nothing at either end.
  void userKey(int delta);
  // Home, End, the page keys and typed letters: a move as by a click.
  void userKey(ListKey key, int pageRows);
  void userType(std::string_view typed);
  void userDblClick();

  // Invariants, for tests.
  bool isConsistent() const;

 private:
  std::vector<TListItem> items_;
  std::vector<TListItem> pending_;
  bool sorted_ = false;
  int updating_ = 0;
  int itemIndex_ = -1;
};

}  // namespace vcl
