// Creation and removal of directories in both panes.
#include "app/form.h"

namespace {

// Creates every missing level of the typed `path`, outermost first; an
// existing directory is no error and a level that cannot be created is passed over.
void createDirectoryChain(platform::FileSystem& fs, std::string path) {
  if (path.empty())
    throw platform::Exception("Ne peut créer le répertoire");
  if (path.back() == '\\')
    path.pop_back();
  const std::size_t cut = path.find_last_of("\\:");
  const std::string parent = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  if (path.size() < 3 || fs.directoryExists(platform::Path::typed(path)) || parent == path)
    return;
  createDirectoryChain(fs, parent);
  fs.createDirectory(platform::Path::typed(path));
}

// The root of the drive a pane path lies on: "C:\".
std::string rootOf(const std::string& path) {
  return path.substr(0, 1) + ":\\";
}

// After a removal, each pane shows the root of its own drive, the source first.
void bothPanesToTheirRoots(TForm1& form) {
  form.Label1.SetCaption(rootOf(form.Label1.Caption()));
  form.dir1.SetDirectory(form.Label1.Caption());
  form.drive1.SetDirList(&form.dir1);
  form.Label2.SetCaption(rootOf(form.Label2.Caption()));
  form.dir2.SetDirectory(form.Label2.Caption());
  form.drive2.SetDirList(&form.dir2);
}

}  // namespace

// The name of a new folder, asked for: the scratch name becomes the pane's
// path followed by it; false when the answer is empty.
bool TForm1::askFolderName(const vcl::TLabel& pathLabel) {
  Scratch.Name = app_.Dialogs().inputQuery("Boîte de saisie", "Invite", "");
  if (Scratch.Name.empty())
    return false;
  Scratch.Name = pathLabel.Caption() + Scratch.Name;
  return true;
}

// A pane's folder is removed only when its list is empty and the user agrees.
bool TForm1::mayRemoveFolder(const vcl::TFileListBox& files, const vcl::TLabel& pathLabel) {
  if (files.Count() > 0) {
    app_.ShowMessage("Ce répertoire n'est pas vide. Je ne peux l'effacer");
    return false;
  }
  return app_.Dialogs().confirm(vcl::ConfirmKind::Confirmation,
                                "Vous souhaitez effacer : \r" + pathLabel.Caption());
}

void TForm1::MakeDirectory1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  if (!askFolderName(Label1))
    return;
  createDirectoryChain(fs_, Scratch.Name);
  // A folder that cannot be entered leaves the source path on the folder shown.
  const std::string shown = Label1.Caption();
  Label1.SetCaption(Scratch.Name + "\\");
  try {
    dir1.SetDirectory(platform::Path::typed(Label1.Caption()));
  } catch (...) {
    Label1.SetCaption(shown);
    throw;
  }
  drive1.SetDirList(&dir1);
}

void TForm1::MakeDirectory2Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  if (!askFolderName(Label2))
    return;
  platform::ioCheck(fs_.createDirectory(platform::Path::typed(Scratch.Name)));
  dir2.SetDirectory(platform::Path::typed(Scratch.Name));
  Label2.SetCaption(dir2.Directory() + "\\");
  drive2.SetDirList(&dir2);
}

void TForm1::Effacecedirectory1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  if (!mayRemoveFolder(file1, Label1))
    return;
  try {
    platform::ioCheck(fs_.removeDirectory(platform::Path::onDisk(Label1.Caption())));
    bothPanesToTheirRoots(*this);
  } catch (const std::exception&) {
    // An empty list does not mean an empty folder: subfolders and filtered
    // files are not listed. Show every file to let the user see why.
    app_.ShowMessage("Ce répertoire est-il vide ?");
    Touslesfichiers2.Click();
  }
}

void TForm1::Effacecedirectory2Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  if (!mayRemoveFolder(file2, Label2))
    return;
  platform::ioCheck(fs_.removeDirectory(platform::Path::onDisk(Label2.Caption())));
  bothPanesToTheirRoots(*this);
}
