// The refresh of both panes that ends every command changing files.
#include "app/form.h"
#include "panes/counts.h"
#include "platform/text.h"

// Reads a pane again where it stands: through its drive's root and back, so
// that every list and label is rebuilt; at the root itself nothing would move,
// so everything (the all-types list too) is read again in place.
void TForm1::rereadPane(vcl::TDriveComboBox& drive, vcl::TDirectoryListBox& dir,
                        const vcl::TLabel& pathLabel, vcl::TFileListBox* allTypes) {
  // Kept apart from the scratch name, which the nested change handlers overwrite.
  const std::string remembered = dir.Directory();
  dir.SetDrive(drive.Drive());
  const std::string root = panes::paneRoot(pathLabel.Caption());
  if (platform::equalsNoCase(remembered, root) && platform::equalsNoCase(dir.Directory(), root)) {
    if (allTypes != nullptr)
      allTypes->Reread();
    dir.Reread();
  } else {
    dir.SetDirectory(root);
    dir.SetDirectory(remembered);
  }
}

void TForm1::file1refresh1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  // Every list showing one folder reads it once.
  platform::FileSystem::SharedReads once(fs_);
  rereadPane(drive1, dir1, Label1, &file3);
  file3.ApplyFilePath(dir1.Directory());
  Label3.SetCaption(std::to_string(file1.Count()) + "\\" + std::to_string(file3.Count()));
}

void TForm1::file2refresh1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  platform::FileSystem::SharedReads once(fs_);
  rereadPane(drive2, dir2, Label2, nullptr);
  file1refresh1.Click();
  Label5.SetCaption(std::to_string(file2.Count()));
  ProgressBar1.SetPosition(0);
  ListBox1.Clear();
}
