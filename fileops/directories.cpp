// Creation and removal of directories in both panes.
#include "app/form.h"

void TForm1::MakeDirectory1Click(vcl::TObject* /*Sender*/) {
  HANDLER("MakeDirectory1Click");
}

void TForm1::MakeDirectory2Click(vcl::TObject* /*Sender*/) {
  HANDLER("MakeDirectory2Click");
}

void TForm1::Effacecedirectory1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Effacecedirectory1Click");
}

void TForm1::Effacecedirectory2Click(vcl::TObject* /*Sender*/) {
  HANDLER("Effacecedirectory2Click");
}
