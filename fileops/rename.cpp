// Renaming the current source file.
#include "app/form.h"

void TForm1::Rename1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Rename1Click");
}
