// The save dialog: a file name proposed and chosen through the dialog port,
// and the dialog's window without its view (TSaveForm), made of the program's
// own drive selector, folder list and file list over lettered paths.
#pragma once

#include <functional>
#include <string>

#include "components/directory_list_box.h"
#include "components/drive_combo_box.h"
#include "components/file_list_box.h"
#include "components/ports.h"

namespace vcl {

class TSaveDialog : public TComponent {
 public:
  explicit TSaveDialog(std::string name) : TComponent(std::move(name)) {}

  // The caption the system gives the dialog when none is set.
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string name) { fileName_ = std::move(name); }

  // Shows the dialog; true with FileName set to the chosen path, false when cancelled.
  bool Execute(DialogPort& dialogs) {
    std::string name = fileName_;
    if (!dialogs.save(title_, name))
      return false;
    fileName_ = std::move(name);
    return true;
  }

 private:
  std::string title_ = "Enregistrer sous";
  std::string fileName_;
};

// The lists move the process's current folder as the panes' do; it comes back
// to where it was when the form goes, so that the panes find theirs again.
class TSaveForm {
 public:
  // Opens in the folder of `proposed` (a lettered path or a bare name) when
  // that folder exists, else in the current one; the name box holds its name.
  TSaveForm(platform::FileSystem& fs, TextWidthPort& textWidth, const std::string& proposed);
  ~TSaveForm();
  TSaveForm(const TSaveForm&) = delete;
  TSaveForm& operator=(const TSaveForm&) = delete;

  const std::string& Name() const { return name_; }
  // The user types in the name box (no notice: the box already shows it).
  void userType(std::string name) { name_ = std::move(name); }
  // Enter or "Enregistrer": a typed folder (lettered or relative) is entered
  // and the name box emptied, giving ""; otherwise the lettered path to save
  // to. An empty name gives "" and changes nothing.
  std::string userAccept();

  // Runs when a click on a file puts its name in the name box.
  std::function<void()> OnNameChange;

 private:
  platform::FileSystem& fs_;
  const std::string formerFolder_;
  std::string name_;

 public:
  TDriveComboBox Drive;
  TDirectoryListBox Folders;
  TFileListBox Files;
};

}  // namespace vcl
