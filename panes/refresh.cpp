// The refresh of both panes that ends every command changing files.
#include "app/form.h"
#include "panes/counts.h"
#include "platform/text.h"

void TForm1::file1refresh1Click(vcl::TObject* /*Sender*/) {
  HANDLER("file1refresh1Click");
  // Every list showing one folder reads it once.
  platform::FileSystem::SharedReads once(fs_);
  // Kept apart from the scratch name, which the nested change handlers overwrite.
  const std::string remembered = dir1.Directory();
  dir1.SetDrive(drive1.Drive());
  const std::string root = panes::paneRoot(Label1.Caption());
  if (platform::equalsNoCase(remembered, root) && platform::equalsNoCase(dir1.Directory(), root)) {
    // At the root nothing would move: read everything again in place.
    file3.Reread();
    dir1.Reread();
  } else {
    dir1.SetDirectory(root);
    dir1.SetDirectory(remembered);
  }
  file3.ApplyFilePath(dir1.Directory());
  Label3.SetCaption(std::to_string(file1.Count()) + "\\" + std::to_string(file3.Count()));
}

void TForm1::file2refresh1Click(vcl::TObject* /*Sender*/) {
  HANDLER("file2refresh1Click");
  platform::FileSystem::SharedReads once(fs_);
  const std::string remembered = dir2.Directory();
  dir2.SetDrive(drive2.Drive());
  const std::string root = panes::paneRoot(Label2.Caption());
  if (platform::equalsNoCase(remembered, root) && platform::equalsNoCase(dir2.Directory(), root)) {
    dir2.Reread();
  } else {
    dir2.SetDirectory(root);
    dir2.SetDirectory(remembered);
  }
  file1refresh1.Click();
  Label5.SetCaption(std::to_string(file2.Count()));
  ProgressBar1.SetPosition(0);
  ListBox1.Clear();
}
