// The source pane: source path, counts and the show button's caption kept in
// step with the folder shown.
#include "app/form.h"
#include "panes/counts.h"
#include "platform/text.h"

namespace {

// The verb before the current file's name; the last matching test decides.
std::string actionPrefix(const std::string& lowerName) {
  struct Rule {
    const char* extension;
    const char* prefix;
  };
  static const Rule rules[] = {{".avi", "Regarder "}, {".wav", " Ecouter "}, {".mid", " Ecouter "},
                               {".bmp", "Regarder "}, {".ico", "Regarder "}, {".rmi", " Ecouter "},
                               {".mp", " Ecouter "}};
  std::string prefix = "Afficher ";
  for (const Rule& rule : rules) {
    if (platform::hasExtension(lowerName, rule.extension))
      prefix = rule.prefix;
  }
  return prefix;
}

}  // namespace

void TForm1::drive1Change(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  followDrive(drive1, dir1, file1, Label1);
}

// A drive picked in a pane: its lists and path label follow, or a message
// says the drive cannot be read.
void TForm1::followDrive(vcl::TDriveComboBox& drive, vcl::TDirectoryListBox& dir,
                         vcl::TFileListBox& files, vcl::TLabel& pathLabel) {
  try {
    dir.SetDrive(drive.Drive());
    files.ApplyFilePath(dir.Directory());
    pathLabel.SetCaption(platform::pathWithBackslash(dir.Directory()));
  } catch (const std::exception&) {
    app_.ShowMessage("lecteur non disponible");
  }
}

void TForm1::dir1Change(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  file1.ApplyFilePath(dir1.Directory());
  file3.ApplyFilePath(dir1.Directory());
  Label1.SetCaption(platform::pathWithBackslash(dir1.Directory()));
}

void TForm1::file1Change(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  const int n = file1.Count();
  Label3.SetCaption(panes::filesText(n));
  file3.ApplyFilePath(dir1.Directory());
  Label3.SetCaption(Label3.Caption() + "\\" + std::to_string(file3.Count()));
  Label4.SetCaption(std::to_string(ListBox1.Count()));
  if (n == 0) {
    BitBtn2.SetCaption("");
    return;
  }
  const int current = file1.ItemIndex() < 0 ? 0 : file1.ItemIndex();
  Scratch.Name = platform::lowerAZ(file1.Items()[static_cast<std::size_t>(current)]);
  BitBtn2.SetCaption(actionPrefix(Scratch.Name) + Scratch.Name);
}

void TForm1::dir1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  MPcd.SetVisible(false);
}
