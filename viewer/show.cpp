// The show command: the source list's current file is played, shown as a
// picture, or loaded as text into the editor.
#include <exception>

#include "app/form.h"
#include "platform/text.h"
#include "viewer/picture_loader.h"

namespace {

// The player rows, tried in this order on the scratch name.
struct PlayerRow {
  const char* extension;
  vcl::TMediaPlayer TForm1::*player;
};
constexpr PlayerRow kPlayerRows[] = {
    {".avi", &TForm1::mpavi}, {".mid", &TForm1::mpm}, {".mp", &TForm1::mpmp3},
    {".rmi", &TForm1::mpm},   {".wav", &TForm1::mpw},
};

}  // namespace

void TForm1::Afficher1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  if (BitBtn2.Caption().empty())
    return;

  // The current entry, under its on-disk name and lower-cased.
  const int current = file1.ItemIndex();
  if (current < 0 || current >= file1.Count()) {
    Panel1.SetVisible(false);
    return;
  }
  const std::string onDisk = Label1.Caption() + file1.Items()[static_cast<std::size_t>(current)];
  Scratch.Name = platform::lowerAZ(file1.Items()[static_cast<std::size_t>(current)]);
  Label7.SetCaption(Label1.Caption() + Scratch.Name);
  const std::string shown = Label1.Caption() + Scratch.Name;

  // The players name the file by the lower-cased path, unless it would find
  // another file of the folder than the one picked.
  std::string played = shown;
  std::string shownPosix, pickedPosix;
  if (Fs().resolve(platform::Path::typed(shown), shownPosix) !=
          Fs().resolve(platform::Path::onDisk(onDisk), pickedPosix) ||
      shownPosix != pickedPosix) {
    played = onDisk;
  }

  for (const PlayerRow& row : kPlayerRows) {
    if (!platform::hasExtension(Scratch.Name, row.extension))
      continue;
    vcl::TMediaPlayer& player = this->*row.player;
    const bool video = &player == &mpavi;
    if (video)
      mpavi.SetVisible(true);
    try {
      player.SetFileName(played);
      player.Open();
      player.Play();
      tellSilentSound();
      if (video)
        mpavi.SetVisible(false);
      return;
    } catch (const std::exception&) {
      // Not a file this player takes: shown as a picture or text instead.
    }
    if (video)
      mpavi.SetVisible(false);
  }

  RichEdit1.SetVisible(false);
  Image1.SetVisible(true);
  Panel1.SetVisible(true);
  if (Scratch.Name.find(".bmp") != std::string::npos ||
      Scratch.Name.find(".ico") != std::string::npos) {
    viewer::loadPicture(Fs(), App().Pictures(), shown, onDisk, Image1);
    return;
  }
  try {
    if (RichEdit1.LoadFromFile(Fs(), platform::Path::onDisk(onDisk)) != platform::kOk)
      throw platform::Exception("Edition impossible de");
    ShownFile = onDisk;
    RichEdit1.SetVisible(true);
    Image1.SetVisible(false);
  } catch (const std::exception&) {
    App().ShowMessage("Edition impossible de\r" + Scratch.Name);
    Panel1.SetVisible(false);
  }
}
