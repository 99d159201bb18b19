// The show command.
#include "app/form.h"

void TForm1::Afficher1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Afficher1Click");
}
