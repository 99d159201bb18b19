// The list of a folder's files. It reads its names only once it has its own
// system window; before that, changes of directory, mask and filter are only
// recorded. Its items are the names as the folder holds them, sorted without
// regard to letter case.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "components/control.h"
#include "components/file_items.h"
#include "components/list_keys.h"
#include "platform/filesystem.h"

namespace vcl {

enum TFileAttr { ftReadOnly, ftHidden, ftSystem, ftVolumeID, ftDirectory, ftArchive, ftNormal };

// A set of TFileAttr.
class TFileType {
 public:
  TFileType() = default;
  TFileType(std::initializer_list<TFileAttr> members) {
    for (TFileAttr m : members)
      bits_ |= 1u << m;
  }
  bool Contains(TFileAttr a) const { return (bits_ & (1u << a)) != 0; }
  bool operator==(const TFileType&) const = default;
  // "[ftReadOnly,ftNormal]": members in declaration order.
  std::string ToString() const;
  // The listing rule's flags.
  platform::AttrFilter Filter() const;

 private:
  std::uint32_t bits_ = 0;
};

class TDirectoryListBox;

class TFileListBox : public TControl {
 public:
  // Starts on the process's current directory, mask "*.*", filter [ftNormal].
  TFileListBox(std::string name, TControl* parent, int left, int top, int width, int height,
               platform::FileSystem& fs);

  void SetMultiSelect(bool v) { multiSelect_ = v; }

  const std::string& Directory() const { return directory_; }
  // Nothing when it names the present directory (compared exactly: a folder
  // in another letter case is another folder). Else the directory becomes the
  // process's current one and the names are read; an I/O error, a folder that
  // cannot be read included, leaves the list and the process where they were.
  void SetDirectory(const std::string& directory);
  const std::string& Mask() const { return mask_; }
  void SetMask(const std::string& mask);  // exact comparison
  const TFileType& FileType() const { return fileType_; }
  void SetFileType(const TFileType& fileType);

  // Brings the list to the directory that `path` names: through the linked
  // directory list when there is one. The path is resolved in any case, so a
  // missing directory raises an I/O error. Creates the system window.
  void ApplyFilePath(const std::string& path);
  // Reads the names again where the list stands (when it has its system window).
  void Reread() { ReadFileNames(); }

  int Count() const { return static_cast<int>(items_.size()); }
  // The entries as shown: each name as the folder holds it, a folder's in
  // brackets ("[name]").
  const FileItems& Items() const { return items_; }
  // The current entry: the focus in a multiple-selection list.
  int ItemIndex() const { return itemIndex_; }
  bool Selected(int index) const {
    return index >= 0 && index < Count() && selected_[static_cast<std::size_t>(index)] != 0;
  }

  TNotifyEvent OnChange;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;

  // What the user does. Each selection move raises the click event, then the
  // change event when the current entry differs from the one of the previous
  // change event.
  void userClick(int index);      // the only selected entry, and current
  void userCtrlClick(int index);  // toggles the entry (multiple selection), current
  void userKey(int delta);        // one entry down (+1) or up (-1), selected alone
  // Home, End, the page keys and typed letters: the entry reached, as by a click.
  void userKey(ListKey key, int pageRows);
  void userType(std::string_view typed);
  void userDblClick();  // the double-click event (after the clicks)

  bool isConsistent() const;

 protected:
  void CreateWnd() override { ReadFileNames(); }

 private:
  friend class TDirectoryListBox;
  // Makes the directory the current one first unless `enter` is false (it just was).
  void ReadFileNames(bool enter = true);
  void Change();
  // The entry the user reached becomes current: the click event, then the
  // change event when the current entry moved since the last one.
  void clicked(int index);

  platform::FileSystem& fs_;
  TDirectoryListBox* dirList_ = nullptr;
  bool multiSelect_ = false;
  std::string directory_;
  std::string mask_ = "*.*";
  TFileType fileType_{ftNormal};
  FileItems items_;
  std::vector<char> selected_;
  std::ptrdiff_t selectedCount_ = 0;
  int itemIndex_ = -1;
  int lastChangeIndex_ = -1;
};

}  // namespace vcl
