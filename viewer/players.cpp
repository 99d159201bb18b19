// The media players and the CD player.
#include "app/form.h"
#include "media/backend.h"

// Warns once, through silenceTold_, when the backend plays without sound; clicking the list closes
// every player and hides the CD player, and the CD menu toggles it.
void TForm1::tellSilentSound() {
  if (silenceTold_ || backend_ == nullptr || !backend_->soundSilent())
    return;
  silenceTold_ = true;
  App().ShowMessage("Aucune sortie son n'est disponible : la lecture est muette.");
}

void TForm1::ListBox1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  mpw.Close();
  mpavi.Close();
  mpm.Close();
  mpmp3.Close();
  MPcd.SetVisible(false);
}

void TForm1::MusiqueCD1Click(vcl::TObject* /*Sender*/) {
  HANDLER(__func__);
  MPcd.SetVisible(!MPcd.Visible());
}
