// The save dialog: a file name proposed and chosen through the dialog port.
#pragma once

#include <string>

#include "components/control.h"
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

}  // namespace vcl
