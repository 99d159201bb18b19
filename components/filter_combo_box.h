// The mask selector: pairs of a description and a mask, taken from a filter
// text "Description|mask|Description|mask...". The user can only pick an entry.
#pragma once

#include <string>
#include <vector>

#include "components/control.h"

namespace vcl {

class TFilterComboBox : public TControl {
 public:
  using TControl::TControl;

  const std::string& Filter() const { return filter_; }
  // Entries are built from it when the system window is created.
  void SetFilter(std::string filter) { filter_ = std::move(filter); }

  struct Entry {
    std::string description;
    std::string mask;
  };
  const std::vector<Entry>& Entries() const { return entries_; }
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);

  // The selected entry's mask; with none selected the last entry is selected
  // first; "*.*" when there are no entries.
  std::string Mask();
  // The same answer without selecting anything (for views and dumps).
  std::string PeekMask() const;

  TNotifyEvent OnChange;

  // The user picks an entry (the change event is raised even for the selected one).
  void userSelect(int index);

 protected:
  // Builds the entries and selects the first, without change event.
  void CreateWnd() override;

 private:
  std::string filter_;
  std::vector<Entry> entries_;
  int itemIndex_ = -1;
};

}  // namespace vcl
