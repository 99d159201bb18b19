/*
 * Builds the save form. The constructor first enters the folder of the proposed path, keeping the
 * folder it left, and takes the part after the last backslash as the name box's text. It then
 * chains the drive selector to the folder list and the folder list to the file list. A click on a
 * file puts that file's name in the name box, and the destructor goes back to the folder kept at
 * the start.
 */
#include "components/save_dialog.h"

namespace vcl {
namespace {

// Enters the folder of `proposed` when it names an existing one; returns the
// folder that was current before.
std::string enterFolderOf(platform::FileSystem& fs, const std::string& proposed) {
  std::string former = fs.currentDirectory();
  const std::size_t slash = proposed.rfind('\\');
  if (slash != std::string::npos) {
    // The slice keeps the backslash, so "C:\a.txt" gives "C:\" rather than "C:".
    const std::string folder = fs.fullPath(proposed.substr(0, slash + 1));
    if (fs.directoryExists(platform::Path::typed(folder)))
      fs.setCurrentDirectory(platform::Path::typed(folder));
  }
  return former;
}

std::string lastPart(const std::string& path) {
  const std::size_t slash = path.rfind('\\');
  // With no backslash the whole path is the name, as for a bare "a.txt".
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TSaveForm::TSaveForm(platform::FileSystem& fs, TextWidthPort& textWidth,
                     const std::string& proposed)
    : fs_(fs),
      formerFolder_(enterFolderOf(fs, proposed)),
      name_(lastPart(proposed)),
      Drive("DriveComboBox1", nullptr, 0, 0, 145, 19, fs),
      Folders("DirectoryListBox1", nullptr, 0, 0, 145, 160, fs, textWidth),
      Files("FileListBox1", nullptr, 0, 0, 145, 160, fs) {
  Drive.SetDirList(&Folders);
  Folders.SetFileList(&Files);
  Files.OnClick = [this](TObject*) {
    const int current = Files.ItemIndex();
    // A click with no item chosen leaves the name box unchanged.
    if (current < 0)
      return;
    name_ = Files.Items()[static_cast<std::size_t>(current)];
    if (OnNameChange)
      OnNameChange();
  };
  Drive.HandleNeeded();
  Folders.HandleNeeded();
  Files.HandleNeeded();
}

TSaveForm::~TSaveForm() {
  fs_.setCurrentDirectory(platform::Path::onDisk(formerFolder_));
}

std::string TSaveForm::userAccept() {
  if (name_.empty())
    return {};
  const std::string full = fs_.fullPath(name_);
  if (fs_.directoryExists(platform::Path::typed(full))) {
    Folders.SetDirectory(platform::Path::typed(full));
    // Emptying the name makes a second accept give "" until a new name is typed.
    name_.clear();
    return {};
  }
  return full;
}

}  // namespace vcl
