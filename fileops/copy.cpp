// Copy into the destination folder.
#include "app/form.h"
#include "fileops/batch.h"

void TForm1::Copierdans1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  const platform::FileSystem::HeldFolders held(fs_);
  if (ListBox1.Count() == 0)
    Mettretouslesfichiers1.Click();
  // A failed copy is not reported: the file of that name already there stays.
  fileops::copyBasketToDestination(*this, nullptr);
  file2refresh1.Click();
  ListBox1.Clear();
}
