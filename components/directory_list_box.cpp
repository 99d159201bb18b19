/*
 * Keeps one pane's folder list in step with the process's current directory, the drive selector,
 * the linked file list and the label. SetDirectory makes the new folder current and reads its
 * subfolders under one SharedReads, so the file list can share that read. It then rebuilds the
 * items and runs Change, which moves the file list, recaptions the label and raises OnChange; a
 * failure in Change puts the former folder back. The drive selector and this list call each
 * other's SetDrive, and inSetDirectory_ stops the loop. Items are built only once the system
 * window exists.
 */
#include "components/directory_list_box.h"

#include "components/drive_combo_box.h"
#include "components/file_list_box.h"
#include "components/label.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace vcl {
namespace {

// Adds one backslash only when needed: "C:\" and "a" give "C:\a", while "C:\a" and "b" give
// "C:\a\b".
std::string join(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '\\')
    return directory + name;
  return directory + "\\" + name;
}

}  // namespace

TDirectoryListBox::TDirectoryListBox(std::string name, TControl* parent, int left, int top,
                                     int width, int height, platform::FileSystem& fs,
                                     TextWidthPort& textWidth)
    : TControl(std::move(name), parent, left, top, width, height),
      fs_(fs),
      textWidth_(textWidth),
      directory_(fs.currentDirectory()) {}

char TDirectoryListBox::Drive() const {
  // Empty gives '\0'; otherwise the first character, taken as the drive letter, is lower-cased.
  return directory_.empty() ? '\0' : platform::lowerAZ(directory_[0]);
}

void TDirectoryListBox::SetDirectory(const std::string& directory) {
  // A plain string is taken as a path from disk, not as a typed one.
  SetDirectory(platform::Path::onDisk(directory));
}

void TDirectoryListBox::SetDirectory(const platform::Path& directory) {
  if (directory.text().empty())
    return;
  // The comparison comes after making the path full, so a relative path that names the present
  // folder changes nothing.
  const std::string full = fs_.fullPath(directory.text());
  if (full == directory_)
    return;
  // Both letters are lower-cased, so "C:" and "c:" count as the same drive.
  if (!full.empty() && platform::lowerAZ(full[0]) != Drive() && driveCombo_ != nullptr) {
    // The selector records the drive and raises its change; its own attempt to
    // move this list is ignored while this move is under way.
    inSetDirectory_ = true;
    // The flag is cleared when SetDrive throws as well; otherwise every later SetDrive on this
    // list would be ignored.
    try {
      driveCombo_->SetDrive(full[0]);
    } catch (...) {
      inSetDirectory_ = false;
      throw;
    }
    inSetDirectory_ = false;
  }
  // The path keeps its origin, so a typed path stays typed.
  platform::ioCheck(fs_.setCurrentDirectory(directory.origin() == platform::Path::Origin::Typed
                                                ? platform::Path::typed(full)
                                                : platform::Path::onDisk(full)));
  // This list and the file list it drives read the folder once.
  platform::FileSystem::SharedReads once(fs_);
  // A folder that can be entered but not read is not shown: the lists, the
  // labels and the process stay on the former folder.
  std::vector<std::string> subfolders;
  // On a read error the former folder is made current again before ioCheck raises the error.
  if (const platform::ErrorCode code =
          fs_.listSubdirectories(platform::Path::onDisk(fs_.currentDirectory()), subfolders)) {
    fs_.setCurrentDirectory(platform::Path::onDisk(directory_));
    platform::ioCheck(code);
  }
  // The former folder is kept so that the catch below can restore it.
  const std::string former = std::move(directory_);
  directory_ = fs_.currentDirectory();
  notifyProperty(Property::Directory);
  // The subfolders just read are passed in, so BuildList does not read the folder a second time.
  BuildList(&subfolders);
  try {
    Change();
  } catch (...) {
    // The file list (or a handler) could not follow: everything goes back.
    directory_ = former;
    fs_.setCurrentDirectory(platform::Path::onDisk(directory_));
    notifyProperty(Property::Directory);
    BuildList();
    try {
      // Change runs again so that the file list and the label follow the former folder.
      Change();
    } catch (...) {
      // The former folder's own failure is not the one to report.
    }
    throw;
  }
}

void TDirectoryListBox::SetDrive(char letter) {
  letter = platform::lowerAZ(letter);
  // While this list's own SetDirectory is moving the selector, the selector's call back here is
  // dropped.
  if (letter == Drive() || inSetDirectory_)
    return;
  // Moves to the folder the drive last had as current, asked for by its upper-case letter.
  SetDirectory(fs_.driveCurrentFolder(platform::upperAZ(letter)));
}

void TDirectoryListBox::SetFileList(TFileListBox* list) {
  linkBothWays(this, fileList_, list, &TFileListBox::dirList_);
}

void TDirectoryListBox::SetDirLabel(TLabel* label) {
  dirLabel_ = label;
  if (dirLabel_ != nullptr)
    dirLabel_->SetCaption(DisplayForm());
}

std::string TDirectoryListBox::DisplayForm() const {
  std::string path = directory_;
  if (!path.empty() && path.back() == '\\')
    path.pop_back();
  // The room is the list's width in pixels, compared with widths from the text-width port.
  const int room = Width();
  if (textWidth_.textWidth(path) <= room)
    return path;
  // "C:\a\b\c" -> "C:\...\b\c" -> "C:\...\c" -> "...\c".
  const std::vector<std::string> parts = platform::splitAt(path, '\\');
  // Starting at k = 2 keeps parts[0] and always drops parts[1]: for "C:\a\b\c", k = 2 gives
  // "C:\...\b\c" and k = 3 gives "C:\...\c".
  for (std::size_t k = 2; k < parts.size(); ++k) {
    std::string candidate = parts[0] + "\\...";
    for (std::size_t j = k; j < parts.size(); ++j)
      candidate += "\\" + parts[j];
    if (textWidth_.textWidth(candidate) <= room)
      return candidate;
  }
  // When nothing fits, only the last part is shown, even if it is still too wide.
  return "...\\" + parts.back();
}

void TDirectoryListBox::BuildList(const std::vector<std::string>* subfolders) {
  // Without a system window the items stay as they are; CreateWnd builds them later.
  if (!HandleAllocated())
    return;
  items_.clear();
  currentRow_ = -1;
  // The root, then each folder on the way down to the current one.
  std::size_t pos = directory_.find('\\');
  if (pos == std::string::npos)
    return;
  // For "C:\a\b" the rows become "C:\", then "C:\a", then "C:\a\b", which is added below.
  items_.push_back(directory_.substr(0, pos + 1));
  while ((pos = directory_.find('\\', pos + 1)) != std::string::npos) {
    items_.push_back(directory_.substr(0, pos));
  }
  // For a bare root such as "C:\" the path equals the root and is not added twice.
  if (directory_.size() > items_.front().size())
    items_.push_back(directory_);
  // The current folder is the last path row; it is highlighted, and it marks where Opened and
  // Depth switch to subfolders.
  itemIndex_ = currentRow_ = Count() - 1;
  root_ = platform::lowerAZ(items_.front());
  std::vector<std::string> read;
  // The folder is read here only when the caller passed nothing; a failed read leaves only the
  // path rows.
  if (subfolders == nullptr &&
      fs_.listSubdirectories(platform::Path::onDisk(directory_), read) == platform::kOk)
    subfolders = &read;
  if (subfolders != nullptr) {
    for (const auto& name : *subfolders)
      items_.push_back(join(directory_, name));
  }
  notifyRowsReset();
}

void TDirectoryListBox::Change() {
  // The file list goes first: if it throws, the label and OnChange are skipped and the throw
  // reaches SetDirectory's catch.
  if (fileList_ != nullptr)
    fileList_->SetDirectory(directory_);
  if (dirLabel_ != nullptr)
    dirLabel_->SetCaption(DisplayForm());
  if (OnChange)
    OnChange(this);
}

void TDirectoryListBox::Reread() {
  // The folder is made current again before it is read; an error throws before any item changes.
  platform::ioCheck(fs_.setCurrentDirectory(platform::Path::onDisk(directory_)));
  platform::FileSystem::SharedReads once(fs_);
  BuildList();
  if (fileList_ != nullptr)
    fileList_->Reread();
  if (dirLabel_ != nullptr)
    dirLabel_->SetCaption(DisplayForm());
  if (OnChange)
    OnChange(this);
}

void TDirectoryListBox::userClick(int index) {
  // Out-of-range indices are ignored, such as -1 on an empty list.
  if (index < 0 || index >= Count())
    return;
  assign(itemIndex_, index, Property::ItemIndex);
  if (OnClick)
    OnClick(this);
}

void TDirectoryListBox::userKey(ListKey key, int pageRows) {
  userClick(rowForKey(key, itemIndex_, Count(), pageRows));
}

std::string_view TDirectoryListBox::EntryName(int index) const {
  if (index == 0)
    return root_;
  const std::string& path = items_[static_cast<std::size_t>(index)];
  return std::string_view(path).substr(path.rfind('\\') + 1);
}

void TDirectoryListBox::userType(std::string_view typed) {
  userClick(rowForTyped(typed, itemIndex_, Count(), [this](int i) { return EntryName(i); }));
}

void TDirectoryListBox::userOpen(int index) {
  if (index < 0 || index >= Count())
    return;
  // Opening the current folder's own row changes nothing, since SetDirectory returns on the same
  // path.
  SetDirectory(items_[static_cast<std::size_t>(index)]);
}

}  // namespace vcl
