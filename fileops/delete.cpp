// The delete commands. When there is nothing to delete they hand over to one
// another, and finally to the removal of the source directory.
#include "app/form.h"
#include "fileops/batch.h"

namespace {

// The current entry of a file list, read as the list's items are read: with
// no current entry the index is out of range.
std::string currentName(const vcl::TFileListBox& list) {
  const int i = list.ItemIndex();
  if (i < 0 || i >= list.Count())
    throw platform::Exception("Index de liste hors limites (" + std::to_string(i) + ")");
  return list.Items()[static_cast<std::size_t>(i)];
}

// The platform's plain deletion of a listed file or basket entry.
platform::ErrorCode plainDelete(platform::FileSystem& fs, const std::string& path,
                                const platform::CopyRecord* onlyIfCopied = nullptr) {
  return fs.deleteFile(platform::Path::onDisk(path),
                       {.what = platform::Expect::File, .onlyIfCopied = onlyIfCopied});
}

}  // namespace

void TForm1::Effacerlesfichiersslectionns1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  if (ListBox1.Count() == 0) {
    if (file1.Count() > 0)
      Effacertouslesfichiers1.Click();
    else
      Effacecedirectory1.Click();
    return;
  }
  ProgressBar1.SetMax(ListBox1.Count());
  if (!app_.Dialogs().confirm(vcl::ConfirmKind::Warning, "Effacer les fichiers sélectionnés"))
    return;
  const platform::FileSystem::HeldFolders held(fs_);
  // From the end, so that removing each entry keeps the positions to come.
  for (Scratch.Index = ListBox1.Count() - 1; Scratch.Index >= 0; --Scratch.Index) {
    const std::string& path = fileops::entryPath(ListBox1, Scratch.Index);
    // Within the restrictive move, a source changed since its copy, or whose
    // copy is no longer in place, stays, and so does its entry.
    const auto copied = MovedSources.find(path);
    if (plainDelete(fs_, path, copied != MovedSources.end() ? &copied->second : nullptr) !=
        platform::kSharingViolation)
      ListBox1.Delete(Scratch.Index);
    ProgressBar1.SetPosition(Scratch.Index);
  }
  file2refresh1.Click();
}

void TForm1::Effacertouslesfichiers1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  if (file1.Count() == 0) {
    Effacecedirectory1.Click();
    return;
  }
  ProgressBar1.SetMax(file1.Count());
  if (!app_.Dialogs().confirm(vcl::ConfirmKind::Warning, "Effacer tous les fichiers du répertoire"))
    return;
  const platform::FileSystem::HeldFolders held(fs_);
  for (Scratch.Index = 0; Scratch.Index < file1.Count(); ++Scratch.Index) {
    ProgressBar1.SetPosition(Scratch.Index);
    plainDelete(fs_, Label1.Caption() + file1.Items()[static_cast<std::size_t>(Scratch.Index)]);
  }
  file2refresh1.Click();
}

void TForm1::x1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  if (file1.Count() == 0) {
    Effacer1.Click();
    return;
  }
  if (!app_.Dialogs().confirm(vcl::ConfirmKind::Confirmation,
                              "J'efface tous les fichiers\r"
                              "y compris les fichiers cachés, system, read only..."))
    return;
  if (ListBox1.Count() == 0)
    fileops::fillBasketAsListed(*this);
  ProgressBar1.SetMax(ListBox1.Count());
  const platform::FileSystem::HeldFolders held(fs_);
  for (Scratch.Index = ListBox1.Count() - 1; Scratch.Index >= 0; --Scratch.Index) {
    const std::string& path = fileops::entryPath(ListBox1, Scratch.Index);
    const platform::Path file = platform::Path::onDisk(path);
    std::uint32_t former = 0;
    const bool reset =
        fs_.setFileAttributes(file, platform::kAttrArchive, {.what = platform::Expect::File},
                              &former) == platform::kOk;
    // A file that stays keeps what it was: its attributes are put back.
    if (plainDelete(fs_, path) != platform::kOk && reset && former != platform::kAttrArchive)
      fs_.setFileAttributes(file, former, {.what = platform::Expect::File});
    ProgressBar1.SetPosition(Scratch.Index);
  }
  file2refresh1.Click();
}

void TForm1::Effacer1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  if (ListBox1.Count() == 0) {
    Effacecedirectory1.Click();
    return;
  }
  const platform::FileSystem::HeldFolders held(fs_);
  for (Scratch.Index = 0; Scratch.Index < file1.Count(); ++Scratch.Index) {
    if (file1.Selected(Scratch.Index))
      plainDelete(fs_, Label1.Caption() + file1.Items()[static_cast<std::size_t>(Scratch.Index)]);
  }
  file2refresh1.Click();
}

void TForm1::file1DblClick(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  const std::string path = Label1.Caption() + currentName(file1);
  if (!app_.Dialogs().confirm(vcl::ConfirmKind::Warning, "Effacer :\r" + path))
    return;
  plainDelete(fs_, path);
  file2refresh1.Click();
}

void TForm1::file2DblClick(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  const std::string path = Label2.Caption() + currentName(file2);
  if (!app_.Dialogs().confirm(vcl::ConfirmKind::Warning, "Effacer :\r" + path))
    return;
  plainDelete(fs_, path);
  file2refresh1.Click();
}
