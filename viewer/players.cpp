// The media players and the CD player.
#include "app/form.h"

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
