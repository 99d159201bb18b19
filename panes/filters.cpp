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
  HANDLER(__func__);
  file1.SetMask(FilterComboBox1.Mask());
}

// Each choice of the "Choix des fichiers" submenus sets the source list's
// attribute filter and names it under the list.
#define FILE_CHOICE(handler, type, caption)        \
  void TForm1::handler(vcl::TObject* /*Sender*/) { \
    HANDLER(__func__);                             \
    chooseFiles(type, caption);                    \
  }
FILE_CHOICE(Touslesfichiers1Click, {vcl::ftNormal}, "Normal")
FILE_CHOICE(FichiersArchives1Click, {vcl::ftArchive}, "Fichiers Archives")
FILE_CHOICE(Fichierscachs1Click, {vcl::ftHidden}, "Fichiers cachés")
FILE_CHOICE(Fichiersenlectureseule1Click, {vcl::ftReadOnly}, "F. en lecture seule")
FILE_CHOICE(Fichierssystme1Click, {vcl::ftSystem}, "Fichiers système")
FILE_CHOICE(Touslesfichiers2Click, kEveryFile, "Tous les fichiers")
#undef FILE_CHOICE
