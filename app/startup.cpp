// The start-up of the window, from the title to the first layout.
#include "app/form.h"

namespace {

constexpr const char* kApplicationTitle = "Gestionnaire de fichiers";

}  // namespace

void TForm1::SettleStartFolder(vcl::Application& application, platform::FileSystem& fs) {
  std::string folder = fs.currentDirectory();
  platform::ErrorCode code = fs.canList(platform::Path::onDisk(folder));
  if (code == platform::kOk)
    return;
  application.SetTitle(kApplicationTitle);
  application.Dispatch([code] { platform::ioCheck(code); });
  while (code != platform::kOk) {
    const std::string above = fs.fullPath(folder + "\\..");
    if (above == folder)
      return;  // not even the root: the lists say so themselves
    folder = above;
    code = fs.canList(platform::Path::onDisk(folder));
  }
  fs.setCurrentDirectory(platform::Path::onDisk(folder));
}

void TForm1::StartUp() {
  // The source's lists, the destination's (the same folder at first) and both
  // directory lists read the start-up folder once.
  platform::FileSystem::SharedReads once(fs_);
  // 1. The application's name.
  app_.SetTitle(kApplicationTitle);
  // 2. The design was built by the constructor.
  // 3. Links of the design: the directory label receives the display form of
  // the start-up folder here.
  dir1.SetFileList(&file1);
  dir2.SetFileList(&file2);
  dir2.SetDirLabel(&Label2);
  PopupMenu1.SetPopupComponent(&dir1);
  PopupMenu2.SetPopupComponent(&dir2);
  PopupMenu3.SetPopupComponent(&ListBox1);
  PopupMenu5.SetPopupComponent(&file1);
  PopupMenu6.SetPopupComponent(&RichEdit1);
  // 4. End of loading, in design order: the players that open automatically
  // open their devices; one that cannot stays closed and the window starts.
  for (vcl::TMediaPlayer* player : {&mpw, &mpm, &mpavi, &MPcd, &mpmp3})
    player->Loaded();
  // 5. The creation handler; an error in it is shown and start-up goes on.
  app_.Dispatch([this] { FormCreate(this); });
  // 6-7. First showing: the visible controls receive their system windows in
  // design order, container by container; file lists and drive selectors read
  // and raise their change events here. Hidden ones wait until first used.
  for (vcl::TControl* control : Controls()) {
    if (control->Showing())
      app_.Dispatch([control] { control->HandleNeeded(); });
  }
  app_.Dispatch([this] { Show(); });
}

void TForm1::FormCreate(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  // Every file, hidden and system ones included, but no folder.
  file2.SetFileType({vcl::ftReadOnly, vcl::ftHidden, vcl::ftSystem, vcl::ftVolumeID, vcl::ftArchive,
                     vcl::ftNormal});
  Label6.SetCaption("Fichiers Normaux");
}
