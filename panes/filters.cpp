// The mask and the attribute filter of the source list.
#include "app/form.h"

namespace {

const vcl::TFileType kEveryFile{vcl::ftReadOnly, vcl::ftHidden,  vcl::ftSystem,
                                vcl::ftVolumeID, vcl::ftArchive, vcl::ftNormal};

}  // namespace

void TForm1::FilterComboBox1Change(vcl::TObject* /*Sender*/) {
  HANDLER("FilterComboBox1Change");
  file1.SetMask(FilterComboBox1.Mask());
}

void TForm1::Touslesfichiers1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Touslesfichiers1Click");
  file1.SetFileType({vcl::ftNormal});
  Label6.SetCaption("Normal");
}

void TForm1::FichiersArchives1Click(vcl::TObject* /*Sender*/) {
  HANDLER("FichiersArchives1Click");
  file1.SetFileType({vcl::ftArchive});
  Label6.SetCaption("Fichiers Archives");
}

void TForm1::Fichierscachs1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Fichierscachs1Click");
  file1.SetFileType({vcl::ftHidden});
  Label6.SetCaption("Fichiers cachés");
}

void TForm1::Fichiersenlectureseule1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Fichiersenlectureseule1Click");
  file1.SetFileType({vcl::ftReadOnly});
  Label6.SetCaption("F. en lecture seule");
}

void TForm1::Fichierssystme1Click(vcl::TObject* /*Sender*/) {
  HANDLER("Fichierssystme1Click");
  file1.SetFileType({vcl::ftSystem});
  Label6.SetCaption("Fichiers système");
}

void TForm1::Touslesfichiers2Click(vcl::TObject* /*Sender*/) {
  HANDLER("Touslesfichiers2Click");
  file1.SetFileType(kEveryFile);
  Label6.SetCaption("Tous les fichiers");
}
