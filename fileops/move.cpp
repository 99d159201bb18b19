// The restrictive and the full move.
#include "app/form.h"

void TForm1::Dplacerdans1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Dplacerdans1Click");
}

void TForm1::Move1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Move1Click");
}
