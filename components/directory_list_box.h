// The list of folders of one pane: the drive root, each folder on the way
// down, the current folder, then its subfolders. Items are full paths; a view
// shows the last part of each, indented by its depth.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "components/control.h"
#include "components/list_keys.h"
#include "components/ports.h"
#include "platform/filesystem.h"

namespace vcl {

class TFileListBox;
class TLabel;
class TDriveComboBox;

class TDirectoryListBox : public TControl {
 public:
  // Starts on the process's current directory.
  TDirectoryListBox(std::string name, TControl* parent, int left, int top, int width, int height,
                    platform::FileSystem& fs, TextWidthPort& textWidth);

  const std::string& Directory() const { return directory_; }
  // Nothing for an empty value or the present directory (compared exactly:
  // these volumes tell letter cases apart). On another drive the linked drive
  // selector moves first (raising its change). Then the directory becomes the
  // process's current one (an I/O error, a folder that cannot be read
  // included, leaves everything as it was), the items are rebuilt and the
  // change runs: the file list, the label, OnChange. `names`: where the path
  // comes from (a typed one may name a folder in another letter case).
  // A folder from the disk (a listed entry, a remembered folder) ...
  void SetDirectory(const std::string& directory);
  // ... or one the user typed, matched as typed names are.
  void SetDirectory(const platform::Path& directory);
  // Lower-case letter of the directory's drive.
  char Drive() const;
  // Nothing for the present drive; else moves to that drive's current folder.
  void SetDrive(char letter);

  void SetFileList(TFileListBox* list);
  // The label at once receives the display form of the directory.
  void SetDirLabel(TLabel* label);

  // Reads everything again in place, as after a move: the items, the file
  // list, the label, then OnChange.
  void Reread();

  // The directory as the label shows it: without trailing backslash, with its
  // leading folders replaced by "..." while wider than the list.
  std::string DisplayForm() const;

  int Count() const { return static_cast<int>(items_.size()); }
  const std::vector<std::string>& Items() const { return items_; }
  // The highlighted entry: the current folder after every rebuild.
  int ItemIndex() const { return itemIndex_; }
  // How a view shows entry `index`: its name (the last part of the path; the
  // root as "c:\"), open for the current folder and those above it, indented
  // by its depth (the subfolders one level below the current folder).
  std::string_view EntryName(int index) const;
  bool Opened(int index) const { return index <= currentRow_; }
  int Depth(int index) const { return index <= currentRow_ ? index : currentRow_ + 1; }

  TNotifyEvent OnChange;
  TNotifyEvent OnClick;

  // A single click highlights the entry and only raises the click event.
  void userClick(int index);
  // Arrows, Home, End, the page keys and typed letters (matched against the
  // last part of each path): the entry reached, as by a single click.
  void userKey(ListKey key, int pageRows);
  void userType(std::string_view typed);
  // A double click's second half: opens the entry.
  void userOpen(int index);
  // Enter: opens the highlighted entry.
  void userEnter() { userOpen(itemIndex_); }

 protected:
  void CreateWnd() override { BuildList(); }

 private:
  friend class TDriveComboBox;
  // `subfolders`: the folder's subfolders when already read.
  void BuildList(const std::vector<std::string>* subfolders = nullptr);
  void Change();

  platform::FileSystem& fs_;
  TextWidthPort& textWidth_;
  std::string directory_;
  std::vector<std::string> items_;
  int itemIndex_ = -1;
  int currentRow_ = -1;  // the current folder's entry
  std::string root_;     // the root's entry as shown
  TFileListBox* fileList_ = nullptr;
  TLabel* dirLabel_ = nullptr;
  TDriveComboBox* driveCombo_ = nullptr;
  bool inSetDirectory_ = false;
};

}  // namespace vcl
