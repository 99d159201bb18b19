// The editor panel and its save commands.
#include "app/form.h"
#include "components/richtext/text_codec.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace {

// The save name: the action caption after its 9-character verb prefix.
std::string saveName(const TForm1& form) {
  const std::string& caption = form.BitBtn2.Caption();
  return caption.size() > 9 ? caption.substr(9) : std::string();
}

// Writes the editor's lines through the save file, each followed by CR LF, in
// the editor's save encoding (after its byte-order mark, if any), with the I/O
// check after every step. A failure part-way leaves the former content (see
// FileSystem::Writer); the save file is released whatever happens.
void writeLines(TForm1& form, const platform::Path& path) {
  TTextFile& file = form.SaveFile;
  struct Release {
    TTextFile& file;
    ~Release() { file.writer.reset(); }
  } release{file};
  file.name = path.text();
  platform::ioCheck(form.Fs().openWriter(path, file.writer));
  const vcl::TRichEditLines lines = form.RichEdit1.Lines();
  const vcl::richtext::TextEncoding encoding = form.RichEdit1.Encoding();
  if (const std::string_view mark = vcl::richtext::byteOrderMark(encoding); !mark.empty())
    platform::ioCheck(file.writer->write(mark));
  const int count = lines.Count();
  for (form.Scratch.Index = 0; form.Scratch.Index < count; ++form.Scratch.Index)
    platform::ioCheck(
        file.writer->write(vcl::richtext::encodeLine(lines[form.Scratch.Index], encoding)));
  platform::ioCheck(file.writer->commit());
}

}  // namespace

void TForm1::Copier2Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  RichEdit1.CopyToClipboard(App().Clipboard());
}

void TForm1::Coller1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  RichEdit1.PasteFromClipboard(App().Clipboard());
}

void TForm1::Supprimer1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  RichEdit1.CutToClipboard(App().Clipboard());
}

void TForm1::Touteffacer1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  RichEdit1.Clear();
}

void TForm1::Enregistrer2Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  if (RichEdit1.TextLength() == 0) {
    App().ShowMessage("Rien à enregistrer");
    return;
  }
  Scratch.Name = saveName(*this);
  if (!App().Dialogs().confirm(vcl::ConfirmKind::Confirmation, "Ecraser\r" + Scratch.Name))
    return;
  // The file the show command loaded, when the name still designates it: as
  // the disk spells it, so that no case variant is written in its place.
  const std::string typed = Label1.Caption() + Scratch.Name;
  writeLines(*this, !ShownFile.empty() && platform::equalsNoCase(ShownFile, typed)
                        ? platform::Path::onDisk(ShownFile)
                        : platform::Path::typed(typed));
  file2refresh1.Click();
  Panel1.SetVisible(false);
}

void TForm1::Enregistrer1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  if (RichEdit1.TextLength() == 0) {
    App().ShowMessage("Rien à enregistrer");
    return;
  }
  const std::string name = saveName(*this);
  sd.SetTitle("Enregistrer " + name);
  sd.SetFileName(name);
  if (!sd.Execute(App().Dialogs()))
    return;
  writeLines(*this, platform::Path::typed(sd.FileName()));
  file2refresh1.Click();
  Panel1.SetVisible(false);
}

void TForm1::Quitter1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  Panel1.SetVisible(false);
}

void TForm1::Button1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  Panel1.SetVisible(false);
}
