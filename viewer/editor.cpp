// The editor panel and its save commands.
#include "app/form.h"

void TForm1::Copier2Click(vcl::TObject* /*Sender*/) {
  HANDLER("Copier2Click");
}

void TForm1::Coller1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Coller1Click");
}

void TForm1::Supprimer1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Supprimer1Click");
}

void TForm1::Touteffacer1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Touteffacer1Click");
}

void TForm1::Enregistrer2Click(vcl::TObject* /*Sender*/) {
  HANDLER("Enregistrer2Click");
}

void TForm1::Enregistrer1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Enregistrer1Click");
}

void TForm1::Quitter1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Quitter1Click");
}

void TForm1::Button1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Button1Click");
}
