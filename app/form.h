// The main window: every component in design order, the menus with their
// items, the three working variables that all handlers share, and every
// handler of the program. Each handler is defined in the folder of its
// subsystem (app, panes, basket, fileops, viewer).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/application.h"
#include "components/button.h"
#include "components/directory_list_box.h"
#include "components/drive_combo_box.h"
#include "components/file_list_box.h"
#include "components/filter_combo_box.h"
#include "components/form.h"
#include "components/group_box.h"
#include "components/image.h"
#include "components/label.h"
#include "components/list_box.h"
#include "components/media_player.h"
#include "components/menu.h"
#include "components/panel.h"
#include "components/progress_bar.h"
#include "components/rich_edit.h"
#include "components/save_dialog.h"
#include "platform/filesystem.h"

namespace media {
class Backend;
}

// The text file through which the save commands write: opened, written and
// closed within one command.
struct TTextFile {
  std::string name;
  std::unique_ptr<platform::FileSystem::Writer> writer;
};

class TForm1 : public vcl::TForm {
 public:
  // Builds the window from its design (all components, their settings, the
  // menus and the events). `backend` may be null: the players then never open.
  TForm1(vcl::Application& application, platform::FileSystem& fs, media::Backend* backend);
  ~TForm1() override;

  // The start-up: application title, links of the design, end of loading (the
  // players that open automatically), FormCreate, then the first showing, in
  // which the visible controls receive their system windows in design order
  // and the change handlers run, and the first layout.
  void StartUp();
  // Before the window is made: when the lists cannot show the process's
  // current folder (it cannot be named, or read), shows the platform's error
  // and makes the nearest folder above it that they can show the current one.
  static void SettleStartFolder(vcl::Application& application, platform::FileSystem& fs);

  platform::FileSystem& Fs() { return fs_; }

  // Receives "handler NAME" on entry to every handler; none by default.
  void SetTracer(std::function<void(const std::string&)> tracer) { tracer_ = std::move(tracer); }
  void traceHandler(const char* name) const {
    if (tracer_)
      tracer_(std::string("handler ") + name);
  }

 private:
  platform::FileSystem& fs_;
  std::function<void(const std::string&)> tracer_;

 public:
  // --- Components, in design order ---------------------------------------
  vcl::TLabel Label1;        // source path
  vcl::TLabel Label2;        // destination path, directory label of dir2
  vcl::TLabel Label4;        // basket count
  vcl::TGroupBox GroupBox1;  // source pane "Départ"
  vcl::TLabel Label3;        // source counts
  vcl::TLabel Label6;        // name of the source list's attribute filter
  vcl::TFileListBox file1;   // source list
  vcl::TDriveComboBox drive1;
  vcl::TDirectoryListBox dir1;
  vcl::TFilterComboBox FilterComboBox1;
  vcl::TGroupBox GroupBox2;  // destination pane
  vcl::TLabel Label5;        // destination count
  vcl::TFileListBox file2;   // destination list
  vcl::TDriveComboBox drive2;
  vcl::TDirectoryListBox dir2;
  vcl::TListBox ListBox1;    // basket
  vcl::TGroupBox GroupBox3;  // action group
  vcl::TBitBtn BitBtn1;      // close button
  vcl::TProgressBar ProgressBar1;
  vcl::TBitBtn BitBtn2;  // show button, the action caption
  vcl::TPanel Panel1;    // viewer panel
  vcl::TImage Image1;
  vcl::TLabel Label7;  // path of the shown file
  vcl::TRichEdit RichEdit1;
  vcl::TButton Button1;
  vcl::TMediaPlayer mpw;    // wave sound
  vcl::TMediaPlayer mpm;    // MIDI music
  vcl::TMediaPlayer mpavi;  // video
  vcl::TMediaPlayer MPcd;   // CD audio
  vcl::TFileListBox file3;  // all-types list of the source folder
  vcl::TMediaPlayer mpmp3;  // MP3 and other files
  vcl::TPopupMenu PopupMenu1{"PopupMenu1"};
  vcl::TPopupMenu PopupMenu2{"PopupMenu2"};
  vcl::TPopupMenu PopupMenu3{"PopupMenu3"};
  vcl::TPopupMenu PopupMenu4{"PopupMenu4"};
  vcl::TPopupMenu PopupMenu5{"PopupMenu5"};
  vcl::TPopupMenu PopupMenu6{"PopupMenu6"};
  vcl::TSaveDialog sd{"sd"};

  // --- Menu items ------------------------------------------------------------
  // PopupMenu1 (dir1)
  vcl::TMenuItem MakeDirectory1{"MakeDirectory1", "Make Directory"};
  vcl::TMenuItem Effacecedirectory1{"Effacecedirectory1", "Efface ce directory"};
  vcl::TMenuItem N5{"N5", "-"};
  vcl::TMenuItem Choixdesfichiers2{"Choixdesfichiers2", "Choix des fichiers"};
  vcl::TMenuItem Normal1{"Normal1", "Normal"};
  vcl::TMenuItem FichiersArchives2{"FichiersArchives2", "Fichiers Archives"};
  vcl::TMenuItem Fichierscachs2{"Fichierscachs2", "Fichiers cachés"};
  vcl::TMenuItem Fichiersenlectureseule2{"Fichiersenlectureseule2", "Fichiers en lecture seule"};
  vcl::TMenuItem Fichierssystme2{"Fichierssystme2", "Fichiers système"};
  vcl::TMenuItem Touslesfichiers3{"Touslesfichiers3", "Tous les fichiers"};
  // PopupMenu2 (dir2)
  vcl::TMenuItem MakeDirectory2{"MakeDirectory2", "Make Directory"};
  vcl::TMenuItem Effacecedirectory2{"Effacecedirectory2", "Efface ce directory"};
  // PopupMenu3 (ListBox1)
  vcl::TMenuItem Effacerlesfichiersslectionns1{"Effacerlesfichiersslectionns1",
                                               "Effacer (restrictif)"};
  vcl::TMenuItem x1{"x1", "Effacer tous les fichiers"};
  vcl::TMenuItem N7{"N7", "-"};
  vcl::TMenuItem Copierdans1{"Copierdans1", "Copier (tous fichiers)"};
  vcl::TMenuItem N8{"N8", "-"};
  vcl::TMenuItem Dplacerdans1{"Dplacerdans1", "Déplacer (restrictif)"};
  vcl::TMenuItem Move1{"Move1", "Move  (Tous fichiers)"};
  vcl::TMenuItem N3{"N3", "-"};
  vcl::TMenuItem Viderlaboite1{"Viderlaboite1", "Vider la boite"};
  // PopupMenu4 (no control)
  vcl::TMenuItem file1refresh1{"file1refresh1", "file1refresh"};
  vcl::TMenuItem file2refresh1{"file2refresh1", "file2refresh"};
  vcl::TMenuItem Otersidouble1{"Otersidouble1", "Oter si double"};
  // PopupMenu5 (file1)
  vcl::TMenuItem Copier1{"Copier1", "Copier tous les fichiers"};
  vcl::TMenuItem Rename1{"Rename1", "Rename"};
  vcl::TMenuItem N4{"N4", "-"};
  vcl::TMenuItem Effacer1{"Effacer1", "Effacer le directory"};
  vcl::TMenuItem Effacertouslesfichiers1{"Effacertouslesfichiers1", "Effacer tous (restrictif)"};
  vcl::TMenuItem Effacertouslesfichiers2{"Effacertouslesfichiers2", "Effacer tous les fichiers"};
  vcl::TMenuItem N1{"N1", "-"};
  vcl::TMenuItem Mettretouslesfichiers1{"Mettretouslesfichiers1", "Mettre tous les fichiers"};
  vcl::TMenuItem N2{"N2", "-"};
  vcl::TMenuItem Choixdesfichiers1{"Choixdesfichiers1", "Choix des fichiers"};
  vcl::TMenuItem Touslesfichiers2{"Touslesfichiers2", "Tous les fichiers"};
  vcl::TMenuItem Touslesfichiers1{"Touslesfichiers1", "Normal"};
  vcl::TMenuItem FichiersArchives1{"FichiersArchives1", "Fichiers Archives"};
  vcl::TMenuItem Fichierscachs1{"Fichierscachs1", "Fichiers cachés"};
  vcl::TMenuItem Fichiersenlectureseule1{"Fichiersenlectureseule1", "Fichiers en lecture seule"};
  vcl::TMenuItem Fichierssystme1{"Fichierssystme1", "Fichiers système"};
  vcl::TMenuItem N6{"N6", "-"};
  vcl::TMenuItem Afficher1{"Afficher1", "Afficher - Editer - Ecouter"};
  vcl::TMenuItem MusiqueCD1{"MusiqueCD1", "Musique CD"};
  // PopupMenu6 (RichEdit1)
  vcl::TMenuItem Copier2{"Copier2", "Copier"};
  vcl::TMenuItem Coller1{"Coller1", "Coller"};
  vcl::TMenuItem Supprimer1{"Supprimer1", "Supprimer"};
  vcl::TMenuItem N11{"N11", "-"};
  vcl::TMenuItem Touteffacer1{"Touteffacer1", "Tout effacer"};
  vcl::TMenuItem N9{"N9", "-"};
  vcl::TMenuItem Enregistrer2{"Enregistrer2", "Enregistrer"};
  vcl::TMenuItem Enregistrer1{"Enregistrer1", "Enregistrer sous"};
  vcl::TMenuItem N10{"N10", "-"};
  vcl::TMenuItem Quitter1{"Quitter1", "Quitter"};

  // --- Working variables, shared by every handler, nested ones included ------
  struct {
    std::string Name;  // scratch name
    int Index = 0;     // scratch index
  } Scratch;
  TTextFile SaveFile;
  // The file the show command last loaded into the editor, under its on-disk
  // name: "Enregistrer" writes that file, not a case variant of it.
  std::string ShownFile;
  // While the restrictive move runs, what its copy step read of each source,
  // by on-disk path: its delete step deletes a source only while it is still
  // that file, so that a file changed since its copy is not lost.
  std::map<std::string, platform::CopyRecord> MovedSources;

  // --- Handlers ------------------------------------------------------------
  // app/
  void FormCreate(vcl::TObject* Sender);
  void FormResize(vcl::TObject* Sender);
  // panes/
  void drive1Change(vcl::TObject* Sender);
  void dir1Change(vcl::TObject* Sender);
  void file1Change(vcl::TObject* Sender);
  void dir1Click(vcl::TObject* Sender);
  void drive2Change(vcl::TObject* Sender);
  void dir2Change(vcl::TObject* Sender);
  void file2Change(vcl::TObject* Sender);
  void FilterComboBox1Change(vcl::TObject* Sender);
  void Touslesfichiers1Click(vcl::TObject* Sender);
  void FichiersArchives1Click(vcl::TObject* Sender);
  void Fichierscachs1Click(vcl::TObject* Sender);
  void Fichiersenlectureseule1Click(vcl::TObject* Sender);
  void Fichierssystme1Click(vcl::TObject* Sender);
  void Touslesfichiers2Click(vcl::TObject* Sender);
  void file1refresh1Click(vcl::TObject* Sender);
  void file2refresh1Click(vcl::TObject* Sender);
  // basket/
  void file1Click(vcl::TObject* Sender);
  void Mettretouslesfichiers1Click(vcl::TObject* Sender);
  void Otersidouble1Click(vcl::TObject* Sender);
  void ListBox1DblClick(vcl::TObject* Sender);
  void Viderlaboite1Click(vcl::TObject* Sender);
  // fileops/
  void Copierdans1Click(vcl::TObject* Sender);
  void Dplacerdans1Click(vcl::TObject* Sender);
  void Move1Click(vcl::TObject* Sender);
  void Effacerlesfichiersslectionns1Click(vcl::TObject* Sender);
  void Effacertouslesfichiers1Click(vcl::TObject* Sender);
  void x1Click(vcl::TObject* Sender);
  void Effacer1Click(vcl::TObject* Sender);
  void file1DblClick(vcl::TObject* Sender);
  void file2DblClick(vcl::TObject* Sender);
  void MakeDirectory1Click(vcl::TObject* Sender);
  void MakeDirectory2Click(vcl::TObject* Sender);
  void Effacecedirectory1Click(vcl::TObject* Sender);
  void Effacecedirectory2Click(vcl::TObject* Sender);
  void Rename1Click(vcl::TObject* Sender);
  // viewer/
  void Afficher1Click(vcl::TObject* Sender);
  void Copier2Click(vcl::TObject* Sender);
  void Coller1Click(vcl::TObject* Sender);
  void Supprimer1Click(vcl::TObject* Sender);
  void Touteffacer1Click(vcl::TObject* Sender);
  void Enregistrer2Click(vcl::TObject* Sender);
  void Enregistrer1Click(vcl::TObject* Sender);
  void Quitter1Click(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);
  void ListBox1Click(vcl::TObject* Sender);
  void MusiqueCD1Click(vcl::TObject* Sender);

 private:
  // Says once, at the first sound played, that no sound output could be
  // made (viewer/players.cpp).
  void tellSilentSound();
  media::Backend* backend_ = nullptr;
  bool silenceTold_ = false;

  void applyDesign(media::Backend* backend);
  void buildMenus();
  void wireEvents();
  // What both panes do alike (panes/).
  void followDrive(vcl::TDriveComboBox& drive, vcl::TDirectoryListBox& dir,
                   vcl::TFileListBox& files, vcl::TLabel& pathLabel);
  void rereadPane(vcl::TDriveComboBox& drive, vcl::TDirectoryListBox& dir,
                  const vcl::TLabel& pathLabel, vcl::TFileListBox* allTypes);
  void chooseFiles(const vcl::TFileType& type, const char* caption);
  // The folder commands (fileops/directories.cpp).
  bool askFolderName(const vcl::TLabel& pathLabel);
  bool mayRemoveFolder(const vcl::TFileListBox& files, const vcl::TLabel& pathLabel);
};

// Reports the handler's entry to the window's tracer; first statement of
// every handler: HANDLER(__func__).
class HandlerTrace {
 public:
  HandlerTrace(const TForm1& form, const char* name) { form.traceHandler(name); }
};
#define HANDLER(name) const HandlerTrace handlerTrace_(*this, name)
