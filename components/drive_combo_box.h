// The drive selector: the drives present, each as its lower-case letter and a
// colon, with the volume label or network name for most drive types.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "components/control.h"
#include "platform/filesystem.h"

namespace vcl {

class TDirectoryListBox;

class TDriveComboBox : public TControl {
 public:
  // Starts on the drive of the process's current directory.
  TDriveComboBox(std::string name, TControl* parent, int left, int top, int width, int height,
                 platform::FileSystem& fs);

  // Lower-case letter of the selected drive.
  char Drive() const { return drive_; }
  // Another drive: records it, moves the linked directory list there first (an
  // error there passes through and the change event is not raised), then
  // raises the change event. The present drive: nothing.
  void SetDrive(char letter);

  void SetDirList(TDirectoryListBox* list);

  // The entries, rebuilt from the drive table when the system window is created.
  const std::vector<std::string>& Items() const { return items_; }
  void BuildList();
  // The drive of entry `index` (within Items()) and its type, for the views' glyphs.
  char LetterOf(int index) const { return drives_[static_cast<std::size_t>(index)].first; }
  platform::DriveType TypeOf(int index) const {
    return drives_[static_cast<std::size_t>(index)].second;
  }

  TNotifyEvent OnChange;

  // The user picks a drive; picking the selected one raises the change event too.
  void userSelect(char letter);

 protected:
  // Lists the drives and selects the initial one, which raises the change event.
  void CreateWnd() override;

 private:
  platform::FileSystem& fs_;
  char drive_;
  std::vector<std::string> items_;
  std::vector<std::pair<char, platform::DriveType>> drives_;  // beside each entry
  TDirectoryListBox* dirList_ = nullptr;
};

}  // namespace vcl
