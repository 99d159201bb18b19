// Renaming the current source file.
#include "app/form.h"

// Rebuilt from the source caption and the index saved above each time it is needed, for the
// prompt, the confirmation and the move.
void TForm1::Rename1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  const int current = file1.ItemIndex();
  if (current < 0 || current >= file1.Count())
    return;
  const auto oldPath = [this, current] {
    return Label1.Caption() + file1.Items()[static_cast<std::size_t>(current)];
  };
  Scratch.Name = app_.Dialogs().inputQuery("Renommer " + oldPath(), "Nouveau nom", "");
  if (Scratch.Name.empty())
    return;
  // The answer is taken inside the source folder: "b.txt" typed while the caption is "C:\Docs\"
  // gives "C:\Docs\b.txt".
  Scratch.Name = Label1.Caption() + Scratch.Name;
  if (!app_.Dialogs().confirm(vcl::ConfirmKind::Warning,
                              "Renommer \r" + oldPath() + "\ren\r" + Scratch.Name))
    return;
  if (fs_.moveFile(platform::Path::onDisk(oldPath()), platform::Path::typed(Scratch.Name),
                   {.source = platform::Expect::File}) != platform::kOk)
    app_.ShowMessage("Erreur de renommage de fichier");
  file2refresh1.Click();
  // The basket is emptied whether or not the rename succeeded.
  ListBox1.Clear();
}
