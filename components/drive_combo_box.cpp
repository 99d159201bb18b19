/*
 * Holds the selected drive as a lower-case letter and lists the drives from the file system's
 * drive table. SetDrive records the letter and notifies views, then moves the linked directory
 * list before raising OnChange. When that list's SetDirectory calls back here, the call returns at
 * once because the letter already matches.
 */
#include "components/drive_combo_box.h"

#include "components/directory_list_box.h"
#include "platform/text.h"

namespace vcl {

using platform::lowerAZ;

TDriveComboBox::TDriveComboBox(std::string name, TControl* parent, int left, int top, int width,
                               int height, platform::FileSystem& fs)
    : TControl(std::move(name), parent, left, top, width, height), fs_(fs) {
  const std::string current = fs.currentDirectory();
  // Falls back to 'c' when the current directory is empty.
  drive_ = current.empty() ? 'c' : lowerAZ(current[0]);
}

void TDriveComboBox::SetDrive(char letter) {
  letter = lowerAZ(letter);
  if (letter == drive_)
    return;
  // The letter is stored before the directory list moves; if that move throws, the new letter
  // stays recorded.
  drive_ = letter;
  notifyProperty(Property::Drive);
  if (dirList_ != nullptr)
    dirList_->SetDrive(letter);
  if (OnChange)
    OnChange(this);
}

void TDriveComboBox::SetDirList(TDirectoryListBox* list) {
  linkBothWays(this, dirList_, list, &TDirectoryListBox::driveCombo_);
}

void TDriveComboBox::BuildList() {
  items_.clear();
  drives_.clear();
  for (const auto& d : fs_.drives().drives()) {
    drives_.emplace_back(lowerAZ(d.letter), d.type);
    std::string text{lowerAZ(d.letter), ':'};
    // A remote drive shows its label in brackets ("g: [label]"), a removable one shows no label,
    // and any other drive shows a space and then its label.
    if (d.type == platform::DriveType::Remote) {
      if (!d.label.empty())
        text += " [" + d.label + "]";
    } else if (d.type != platform::DriveType::Removable && !d.label.empty()) {
      text += " " + d.label;
    }
    items_.push_back(std::move(text));
  }
  notifyRowsReset();
}

void TDriveComboBox::CreateWnd() {
  BuildList();
  if (OnChange)
    OnChange(this);
}

void TDriveComboBox::userSelect(char letter) {
  // Picking the selected drive raises OnChange without notifying views.
  if (lowerAZ(letter) == drive_) {
    if (OnChange)
      OnChange(this);
    return;
  }
  SetDrive(letter);
}

}  // namespace vcl
