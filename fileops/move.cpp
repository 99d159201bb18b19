// The restrictive and the full move.
#include "app/form.h"
#include "fileops/batch.h"

void TForm1::Dplacerdans1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  if (!app_.Dialogs().confirm(vcl::ConfirmKind::Confirmation,
                              "Je ne déplace pas les fichiers cachés, en lecture seule... \r"
                              "Pour cela, utiliser Move\r"
                              "Poursuivre avec usage restrictif ?"))
    return;
  if (ListBox1.Count() == 0)
    return;
  // Held from the copies to the deletes, the question between included.
  const platform::FileSystem::HeldFolders held(fs_);
  MovedSources.clear();
  const std::vector<int> failed = fileops::copyBasketToDestination(*this, &MovedSources);
  // A file that was not copied must not be deleted: its entry leaves the
  // basket first, from the end so that the positions still to go stay valid.
  for (auto it = failed.rbegin(); it != failed.rend(); ++it)
    ListBox1.Delete(*it);
  if (ListBox1.Count() == 0) {
    // Nothing was copied, so there is nothing to delete: only show the disk.
    file2refresh1.Click();
    return;
  }
  // The records serve this delete step only, however it ends.
  struct Forget {
    std::map<std::string, platform::CopyRecord>& stamps;
    ~Forget() { stamps.clear(); }
  } forget{MovedSources};
  Effacerlesfichiersslectionns1.Click();
}

void TForm1::Move1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  if (!app_.Dialogs().confirm(vcl::ConfirmKind::Confirmation,
                              "Je déplace tous les fichiers\r"
                              "y compris les fichiers cachés, system, read only..."))
    return;
  if (ListBox1.Count() == 0) {
    if (file1.Count() == 0)
      return;
    fileops::fillBasketAsListed(*this);
  }
  const platform::FileSystem::HeldFolders held(fs_);
  // A file that cannot be moved stays where it is; the others go.
  fileops::placeBasketInDestination(*this, [this](const std::string& from, const std::string& to) {
    return fs_.moveFile(platform::Path::onDisk(from), platform::Path::newName(to),
                        {.source = platform::Expect::File});
  });
  file2refresh1.Click();
}
