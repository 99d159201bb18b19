/*
 * Holds the list's items and its selected index, and keeps the index on the same item through
 * additions, deletions, deduplication and re-sorting. A sorted list places a single addition by
 * binary search. Additions made between BeginUpdate and EndUpdate wait in pending_ and join the
 * list in one merge. Every structural change ends in a row notice to views, either for the rows
 * touched or as a full reset.
 */
#include "components/list_box.h"

#include <algorithm>

#include "platform/collation.h"

namespace vcl {
namespace {

// Alphabetical, ties broken by the exact text, so that equal texts always
// stand together. Items are compared, not keyed: a list mostly takes its
// items in order already (a basket filled from a sorted file list), which a
// check confirms with one comparison an item.
bool before(const TListItem& a, const TListItem& b) {
  return platform::userCollator().compare(a.text, b.text) < 0;
}

void sortItems(std::vector<TListItem>& items) {
  // The check costs one comparison per item; stable_sort keeps equal items in their arrival order.
  if (!std::is_sorted(items.begin(), items.end(), before))
    std::stable_sort(items.begin(), items.end(), before);
}

}  // namespace

void TListBox::SetSorted(bool v) {
  if (sorted_ == v)
    return;
  sorted_ = v;
  if (!sorted_ || items_.empty())
    return;
  // The selected text is remembered, since sorting moves items and the index must follow its item.
  const std::string selected =
      itemIndex_ >= 0 ? items_[static_cast<std::size_t>(itemIndex_)].text : "";
  sortItems(items_);
  if (itemIndex_ >= 0) {
    // The selection lands on the first item whose text equals the remembered one.
    itemIndex_ = static_cast<int>(
        std::find_if(items_.begin(), items_.end(),
                     [&](const TListItem& item) { return item.text == selected; }) -
        items_.begin());
  }
  notifyRowsReset();
}

int TListBox::Add(std::string text, std::string object) {
  TListItem item{std::move(text), std::move(object)};
  if (updating_ > 0) {
    pending_.push_back(std::move(item));
    return -1;
  }
  // upper_bound places a new item after any equal ones: adding "b" to [a, b, c] gives index 2.
  auto pos = sorted_ ? std::upper_bound(items_.begin(), items_.end(), item, before) : items_.end();
  const int index = static_cast<int>(pos - items_.begin());
  items_.insert(pos, std::move(item));
  // An insertion at or before the selected row shifts that row down by one, so the index names the
  // same item.
  if (itemIndex_ >= index)
    ++itemIndex_;
  notifyRowsInserted(index, 1);
  return index;
}

void TListBox::EndUpdate() {
  // Nested updates are counted, so only the outermost EndUpdate flushes; an unmatched one does
  // nothing.
  if (updating_ == 0 || --updating_ > 0)
    return;
  if (pending_.empty())
    return;
  const std::size_t old = items_.size();
  if (sorted_) {
    sortItems(pending_);
    if (itemIndex_ >= 0) {
      const TListItem& selected = items_[static_cast<std::size_t>(itemIndex_)];
      // The selected item ends up after every queued item that sorts before it, so lower_bound
      // over the sorted queue gives its shift: selected at 2, with two queued items sorting before
      // it, becomes 4.
      itemIndex_ += static_cast<int>(
          std::lower_bound(pending_.begin(), pending_.end(), selected, before) - pending_.begin());
    }
  }
  items_.reserve(old + pending_.size());
  std::move(pending_.begin(), pending_.end(), std::back_inserter(items_));
  pending_.clear();
  // Two runs already in order need no merge.
  if (sorted_ && old > 0 && before(items_[old], items_[old - 1])) {
    // inplace_merge is stable, so at ties the older items stay first, which matches the
    // lower_bound count above.
    std::inplace_merge(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(old),
                       items_.end(), before);
  }
  notifyRowsReset();
}

void TListBox::Delete(int index) {
  if (index < 0 || index >= Count())
    return;
  items_.erase(items_.begin() + index);
  // Deleting the selected item leaves no selection; deleting one before it moves the index back by
  // one.
  if (itemIndex_ == index) {
    itemIndex_ = -1;
  } else if (itemIndex_ > index) {
    --itemIndex_;
  }
  notifyRowsRemoved(index, 1);
}

void TListBox::DeleteAdjacentDuplicates() {
  if (items_.size() < 2)
    return;
  // Compacts in place: kept counts the items retained so far, and each item is compared with the
  // last one retained, so a run of any length collapses to its first item.
  std::size_t kept = 1;
  int newIndex = itemIndex_;
  for (std::size_t i = 1; i < items_.size(); ++i) {
    if (items_[i].text == items_[kept - 1].text) {
      // A selected item dropped as a duplicate leaves no selection; a kept one takes its new slot.
      if (itemIndex_ == static_cast<int>(i))
        newIndex = -1;
      continue;
    }
    if (itemIndex_ == static_cast<int>(i))
      newIndex = static_cast<int>(kept);
    if (kept != i)
      items_[kept] = std::move(items_[i]);
    ++kept;
  }
  // When nothing went, there is no notice and the index stays.
  if (kept == items_.size())
    return;
  items_.resize(kept);
  itemIndex_ = newIndex;
  notifyRowsReset();
}

void TListBox::Clear() {
  // With nothing to clear, no notice is sent.
  if (items_.empty() && itemIndex_ == -1)
    return;
  items_.clear();
  itemIndex_ = -1;
  notifyRowsReset();
}

void TListBox::SetItemIndex(int index) {
  if (index < -1 || index >= Count())
    index = -1;
  assign(itemIndex_, index, Property::ItemIndex);
}

void TListBox::userClick(int index) {
  if (index < 0 || index >= Count())
    return;
  SetItemIndex(index);
  if (OnClick)
    OnClick(this);
}

void TListBox::userKey(int delta) {
  userKey(delta > 0 ? ListKey::Down : ListKey::Up, 1);
}

void TListBox::userKey(ListKey key, int pageRows) {
  userClick(rowForKey(key, itemIndex_, Count(), pageRows));
}

void TListBox::userType(std::string_view typed) {
  // Item returns a reference into items_, so the view stays valid during the search.
  userClick(rowForTyped(typed, itemIndex_, Count(),
                        [this](int i) -> std::string_view { return Item(i); }));
}

void TListBox::userDblClick() {
  if (OnDblClick)
    OnDblClick(this);
}

bool TListBox::isConsistent() const {
  if (itemIndex_ < -1 || itemIndex_ >= Count())
    return false;
  if (sorted_ && !std::is_sorted(items_.begin(), items_.end(), before))
    return false;
  return true;
}

}  // namespace vcl
