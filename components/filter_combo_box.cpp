/*
 * Builds description-and-mask entries from the filter text when the window is created, and keeps
 * an index into them that is either -1 or in range. Mask falls back on the last entry when none is
 * selected.
 */
#include "components/filter_combo_box.h"

#include "platform/text.h"

namespace vcl {

void TFilterComboBox::CreateWnd() {
  entries_.clear();
  const std::vector<std::string> parts = platform::splitAt(filter_, '|');
  // Parts are read two at a time, so an odd trailing part has no mask and is dropped: "A|*.a|B"
  // gives one entry.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    entries_.push_back({parts[i], parts[i + 1]});
  }
  notifyRowsReset();
  SetItemIndex(entries_.empty() ? -1 : 0);
}

void TFilterComboBox::SetItemIndex(int index) {
  // An out-of-range index becomes -1 rather than being refused.
  if (index < -1 || index >= static_cast<int>(entries_.size()))
    index = -1;
  assign(itemIndex_, index, Property::ItemIndex);
}

std::string TFilterComboBox::Mask() {
  if (entries_.empty())
    return "*.*";
  if (itemIndex_ < 0)
    SetItemIndex(static_cast<int>(entries_.size()) - 1);
  return entries_[static_cast<std::size_t>(itemIndex_)].mask;
}

std::string TFilterComboBox::PeekMask() const {
  if (entries_.empty())
    return "*.*";
  const int index = itemIndex_ < 0 ? static_cast<int>(entries_.size()) - 1 : itemIndex_;
  return entries_[static_cast<std::size_t>(index)].mask;
}

void TFilterComboBox::userSelect(int index) {
  if (index < 0 || index >= static_cast<int>(entries_.size()))
    return;
  SetItemIndex(index);
  if (OnChange)
    OnChange(this);
}

}  // namespace vcl
