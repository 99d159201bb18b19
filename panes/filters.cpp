// The mask and the attribute filter of the source list.
#include "app/form.h"

namespace {

const vcl::TFileType kEveryFile{vcl::ftReadOnly, vcl::ftHidden,  vcl::ftSystem,
                                vcl::ftVolumeID, vcl::ftArchive, vcl::ftNormal};

}  // namespace

void TForm1::chooseFiles(const vcl::TFileType& type, const char* caption) {
  file1.SetFileType(type);
  Label6.SetCaption(caption);
}

void TForm1::FilterComboBox1Change(vcl::TObject* /*Sender*/) {
  HANDLER("FilterComboBox1Change");
  file1.SetMask(FilterComboBox1.Mask());
}

void TForm1::Touslesfichiers1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Touslesfichiers1Click");
  chooseFiles({vcl::ftNormal}, "Normal");
}

void TForm1::FichiersArchives1Click(vcl::TObject* /*Sender*/) {
  HANDLER("FichiersArchives1Click");
  chooseFiles({vcl::ftArchive}, "Fichiers Archives");
}

void TForm1::Fichierscachs1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Fichierscachs1Click");
  chooseFiles({vcl::ftHidden}, "Fichiers cachés");
}

void TForm1::Fichiersenlectureseule1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Fichiersenlectureseule1Click");
  chooseFiles({vcl::ftReadOnly}, "F. en lecture seule");
}

void TForm1::Fichierssystme1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Fichierssystme1Click");
  chooseFiles({vcl::ftSystem}, "Fichiers système");
}

void TForm1::Touslesfichiers2Click(vcl::TObject* /*Sender*/) {
  HANDLER("Touslesfichiers2Click");
  chooseFiles(kEveryFile, "Tous les fichiers");
}
