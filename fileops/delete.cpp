// The delete commands.
#include "app/form.h"

void TForm1::Effacerlesfichiersslectionns1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Effacerlesfichiersslectionns1Click");
}

void TForm1::Effacertouslesfichiers1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Effacertouslesfichiers1Click");
}

void TForm1::x1Click(vcl::TObject* /*Sender*/) {
  HANDLER("x1Click");
}

void TForm1::Effacer1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Effacer1Click");
}

void TForm1::file1DblClick(vcl::TObject* /*Sender*/) {
  HANDLER("file1DblClick");
}

void TForm1::file2DblClick(vcl::TObject* /*Sender*/) {
  HANDLER("file2DblClick");
}
