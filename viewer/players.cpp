// The media players and the CD player.
#include "app/form.h"

void TForm1::ListBox1Click(vcl::TObject* /*Sender*/) {
  HANDLER("ListBox1Click");
}

void TForm1::MusiqueCD1Click(vcl::TObject* /*Sender*/) {
  HANDLER("MusiqueCD1Click");
}
