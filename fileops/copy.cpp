// Copy into the destination folder.
#include "app/form.h"

void TForm1::Copierdans1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Copierdans1Click");
}
