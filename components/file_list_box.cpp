/*
 * Keeps a folder listing in step with its directory, mask and attribute filter. Each setter
 * records its value and rereads through ReadFileNames, which lists entries only once the system
 * window exists. ReadFileNames then resets the selection flags, the current entry and the change
 * bookkeeping. User actions go through userClick or userCtrlClick into clicked, which raises the
 * click event, then the change event only when the current entry differs from the one recorded at
 * the last change. TFileType turns its attribute set into display text and into the listing
 * filter.
 */
#include "components/file_list_box.h"

#include <algorithm>

#include "components/directory_list_box.h"
#include "platform/collation.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace vcl {

std::string TFileType::ToString() const {
  // The loop indexes this table by enum value, so the names must follow TFileAttr's declaration
  // order.
  static const char* const members[] = {"ftReadOnly",  "ftHidden",  "ftSystem", "ftVolumeID",
                                        "ftDirectory", "ftArchive", "ftNormal"};
  std::string out = "[";
  for (int m = ftReadOnly; m <= ftNormal; ++m) {
    if (!Contains(static_cast<TFileAttr>(m)))
      continue;
    // A comma goes in only once something follows the bracket: {ftHidden, ftNormal} gives
    // "[ftHidden,ftNormal]", and the empty set gives "[]".
    if (out.size() > 1)
      out += ',';
    out += members[m];
  }
  return out + "]";
}

platform::AttrFilter TFileType::Filter() const {
  static const std::uint32_t flags[] = {platform::kAttrReadOnly,  platform::kAttrHidden,
                                        platform::kAttrSystem,    platform::kAttrVolume,
                                        platform::kAttrDirectory, platform::kAttrArchive};
  platform::AttrFilter filter;
  // Stops before ftNormal, which has no flag here and is carried as its own boolean, so the table
  // needs one entry per attribute from ftReadOnly to ftArchive.
  for (int m = ftReadOnly; m < ftNormal; ++m) {
    if (Contains(static_cast<TFileAttr>(m)))
      filter.flags |= flags[m];
  }
  filter.normal = Contains(ftNormal);
  return filter;
}

TFileListBox::TFileListBox(std::string name, TControl* parent, int left, int top, int width,
                           int height, platform::FileSystem& fs)
    : TControl(std::move(name), parent, left, top, width, height),
      fs_(fs),
      directory_(fs.currentDirectory()) {}

void TFileListBox::SetDirectory(const std::string& directory) {
  // Compares the argument's full path, so a relative name that resolves to the present directory
  // also does nothing.
  if (fs_.fullPath(directory) == directory_)
    return;
  // The process moves first; if this throws, neither the property nor the list has changed yet.
  platform::ioCheck(fs_.setCurrentDirectory(platform::Path::onDisk(directory)));
  // The former directory is kept so that a failed read can restore both the property and the
  // process's current directory.
  const std::string former = std::move(directory_);
  directory_ = fs_.currentDirectory();
  notifyProperty(Property::Directory);
  try {
    // false because the process already stands in the new directory.
    ReadFileNames(false);
  } catch (...) {
    // Rolls back the property and the process's directory, tells views again, then rethrows the
    // original error.
    directory_ = former;
    fs_.setCurrentDirectory(platform::Path::onDisk(former));
    notifyProperty(Property::Directory);
    throw;
  }
}

void TFileListBox::SetMask(const std::string& mask) {
  if (!assign(mask_, mask, Property::Mask))
    return;
  ReadFileNames();
}

void TFileListBox::SetFileType(const TFileType& fileType) {
  if (!assign(fileType_, fileType, Property::FileType))
    return;
  ReadFileNames();
}

void TFileListBox::ApplyFilePath(const std::string& path) {
  const std::string full = fs_.fullPath(path);
  std::string posix;
  // Resolving only serves its error check: a path that does not resolve raises before any
  // directory changes.
  platform::ioCheck(fs_.resolve(platform::Path::onDisk(full), posix));
  if (dirList_ != nullptr) {
    dirList_->SetDirectory(full);
  } else {
    SetDirectory(full);
  }
  // Creating the window, if it did not exist yet, reads the names through CreateWnd.
  HandleNeeded();
}

void TFileListBox::ReadFileNames(bool enter) {
  // Without a system window only the settings are recorded; CreateWnd reads them later.
  if (!HandleAllocated())
    return;
  if (enter)
    platform::ioCheck(fs_.setCurrentDirectory(platform::Path::onDisk(directory_)));
  {
    // The list shows names, and folders in brackets: no more is read than the filter needs.
    platform::ListedRows listed;
    platform::ioCheck(fs_.listEntries(platform::Path::onDisk(directory_), mask_, fileType_.Filter(),
                                      listed, platform::FileSystem::Listed::Kinds));
    items_.assign(std::move(listed));
  }
  // Every reread clears the selection: one flag per row, none set.
  selected_.assign(items_.size(), 0);
  selectedCount_ = 0;
  // A multiple-selection list focuses its first row; a single-selection list starts with no
  // current entry.
  itemIndex_ = multiSelect_ && !items_.empty() ? 0 : -1;
  notifyRowsReset();
  // Change runs on every reread, so OnChange hears of the new list even when the index did not
  // move.
  Change();
}

void TFileListBox::Change() {
  lastChangeIndex_ = itemIndex_;
  if (OnChange)
    OnChange(this);
}

void TFileListBox::clicked(int index) {
  // The new current entry is stored before OnClick, so the handler sees it.
  assign(itemIndex_, index, Property::ItemIndex);
  if (OnClick)
    OnClick(this);
  // Compared with lastChangeIndex_, so clicking the current row again raises no change: with row 3
  // current, a click on row 3 raises the click event only.
  if (itemIndex_ != lastChangeIndex_)
    Change();
}

void TFileListBox::userClick(int index) {
  if (index < 0 || index >= Count())
    return;
  // Views hear of the selection only when it really changes.
  if (selectedCount_ != 1 || selected_[static_cast<std::size_t>(index)] == 0) {
    std::fill(selected_.begin(), selected_.end(), 0);
    selected_[static_cast<std::size_t>(index)] = 1;
    selectedCount_ = 1;
    notifyProperty(Property::Selected);
  }
  clicked(index);
}

void TFileListBox::userCtrlClick(int index) {
  if (!multiSelect_) {
    userClick(index);
    return;
  }
  if (index < 0 || index >= Count())
    return;
  auto& flag = selected_[static_cast<std::size_t>(index)];
  flag = flag != 0 ? 0 : 1;
  // Keeps selectedCount_ equal to the number of set flags, which isConsistent checks.
  selectedCount_ += flag != 0 ? 1 : -1;
  notifyProperty(Property::Selected);
  clicked(index);
}

void TFileListBox::userKey(int delta) {
  // Only the sign of delta counts; it moves one row as an arrow key.
  userKey(delta > 0 ? ListKey::Down : ListKey::Up, 1);
}

void TFileListBox::userKey(ListKey key, int pageRows) {
  // rowForKey answers -1 when nothing moves, and userClick's range check ignores it.
  userClick(rowForKey(key, itemIndex_, Count(), pageRows));
}

void TFileListBox::userType(std::string_view typed) {
  std::string shown;
  userClick(rowForTyped(typed, itemIndex_, Count(), [&](int i) -> std::string_view {
    // Copied into a string outside the lambda so that the returned view stays valid while
    // rowForTyped compares it.
    shown = items_[static_cast<std::size_t>(i)];
    return shown;
  }));
}

void TFileListBox::userDblClick() {
  if (OnDblClick)
    OnDblClick(this);
}

bool TFileListBox::isConsistent() const {
  if (selected_.size() != items_.size())
    return false;
  // Counts flags equal to 1; clicks and toggles only ever write 0 or 1.
  if (std::count(selected_.begin(), selected_.end(), 1) != selectedCount_)
    return false;
  if (itemIndex_ < -1 || itemIndex_ >= Count())
    return false;
  // Folders show as "[name]" and sort by their name.
  auto key = [this](std::size_t i) { return platform::userCollator().key(items_.name(i)); };
  for (std::size_t i = 1; i < items_.size(); ++i) {
    // Equal keys are allowed; only a row whose key falls below its predecessor's fails.
    if (key(i) < key(i - 1))
      return false;
  }
  return true;
}

}  // namespace vcl
