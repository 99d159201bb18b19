/*
 * Builds the main window from its design. The constructor places each component with its parent
 * and bounds. applyDesign then sets the other design properties, and SetControls and SetMenus
 * register the controls and popup menus. buildMenus fills the popup menus and submenus with items
 * and click handlers, and wireEvents binds control events to member handlers. Every handler is
 * reached through a member-function pointer called on this form, so menu clicks, control events
 * and direct Click() calls all land in the same methods.
 */
#include "app/form.h"

namespace {

// The nineteen entries of the mask selector: description|mask pairs.
constexpr const char* kMaskFilter =
    "Tous|*.*|images bmp|*.BMP|icônes|*.ICO|textes|*.TXT|images gif|*.gif|Documents|*.doc|"
    "dll|*.dll|Ini|*.ini|sons wave|*.wav|sons mid|*.mid|vidéo avi|*.avi|vidéo mpeg|*.mpg|"
    "sons MP3|*.mp3|System|*.sys|exécut. bat|*.bat|Exe|*.exe|Driver|*.drv|"
    "Temporaires|*.tmp|Link|*.lnk";

}  // namespace

// Members are initialised in declaration order, not list order. Each child names a parent declared
// before it (Label3 after GroupBox1, Image1 after Panel1, BitBtn1 after GroupBox3), so the parent
// always exists when the child is built.
TForm1::TForm1(vcl::Application& application, platform::FileSystem& fs, media::Backend* backend)
    : vcl::TForm("Form1", application, 99, 65, 543, 404),
      fs_(fs),
      Label1("Label1", this, 8, 288, 87, 13, "C:\\applicat\\essai1"),
      Label2("Label2", this, 344, 288, 151, 13, "C:\\applicat\\essai2"),
      Label4("Label4", this, 192, 312, 6, 13, "0"),
      GroupBox1("GroupBox1", this, 4, 2, 185, 367, "Départ"),
      Label3("Label3", &GroupBox1, 8, 16, 105, 17, "C:\\applicat\\essai1"),
      Label6("Label6", &GroupBox1, 88, 344, 95, 13),
      file1("file1", &GroupBox1, 4, 195, 177, 142, fs),
      drive1("drive1", &GroupBox1, 116, 10, 61, 19, fs),
      dir1("dir1", &GroupBox1, 4, 32, 177, 161, fs, application.TextWidth()),
      FilterComboBox1("FilterComboBox1", &GroupBox1, 4, 340, 85, 21),
      GroupBox2("GroupBox2", this, 344, 2, 185, 367, "Destination"),
      Label5("Label5", &GroupBox2, 8, 16, 113, 17, "Label5"),
      file2("file2", &GroupBox2, 4, 224, 177, 137, fs),
      drive2("drive2", &GroupBox2, 116, 10, 61, 19, fs),
      dir2("dir2", &GroupBox2, 4, 32, 177, 193, fs, application.TextWidth()),
      ListBox1("ListBox1", this, 192, 6, 145, 251),
      GroupBox3("GroupBox3", this, 192, 256, 145, 113),
      BitBtn1("BitBtn1", &GroupBox3, 8, 16, 129, 33, "&Fermer"),
      ProgressBar1("ProgressBar1", &GroupBox3, 8, 56, 129, 9),
      BitBtn2("BitBtn2", &GroupBox3, 8, 72, 129, 33, "Afficher"),
      Panel1("Panel1", this, 6, 6, 243, 115),
      Image1("Image1", &Panel1, 9, 29, 152, 36),
      Label7("Label7", &Panel1, 72, 8, 32, 13, "Label7"),
      RichEdit1("RichEdit1", &Panel1, 8, 32, 257, 81),
      Button1("Button1", &Panel1, 8, 10, 49, 17, "Quitter"),
      mpw("mpw", this, 283, 100, 253, 30),
      mpm("mpm", this, 275, 36, 253, 30),
      mpavi("mpavi", this, 35, 60, 253, 30),
      MPcd("MPcd", this, 48, 44, 253, 20),
      file3("file3", this, 195, 139, 145, 97, fs),
      mpmp3("mpmp3", this, 275, 68, 253, 30) {
  SetCaption("Gestionnaire de fichiers Vorel");

  backend_ = backend;
  applyDesign(backend);
  // The order of this list is the design order that StartUp walks through Controls() when it gives
  // visible controls their system windows.
  SetControls({&Label1,       &Label2,  &Label4, &GroupBox1,       &Label3,    &Label6,
               &file1,        &drive1,  &dir1,   &FilterComboBox1, &GroupBox2, &Label5,
               &file2,        &drive2,  &dir2,   &ListBox1,        &GroupBox3, &BitBtn1,
               &ProgressBar1, &BitBtn2, &Panel1, &Image1,          &Label7,    &RichEdit1,
               &Button1,      &mpw,     &mpm,    &mpavi,           &MPcd,      &file3,
               &mpmp3});
  SetMenus({&PopupMenu1, &PopupMenu2, &PopupMenu3, &PopupMenu4, &PopupMenu5, &PopupMenu6});

  buildMenus();
  wireEvents();
}

// The properties the design gives the components besides place and caption.
void TForm1::applyDesign(media::Backend* backend) {
  // Label1 and Label2 stay hidden, but their captions still serve as paths: the basket builds each
  // entry from Label1's caption followed by a file name.
  Label1.SetVisible(false);
  Label2.SetVisible(false);
  // The count and filter labels centre their text in a box of fixed size.
  for (vcl::TLabel* label : {&Label3, &Label6, &Label5}) {
    label->SetAutoSize(false);
    label->SetAlignment(vcl::TAlignment::taCenter);
  }
  file1.SetMultiSelect(true);
  // The filter is one string of description|mask pairs, so nineteen pairs make thirty-eight fields
  // separated by bars.
  FilterComboBox1.SetFilter(kMaskFilter);
  // Sorting keeps equal basket entries next to each other, which Otersidouble1Click relies on when
  // it drops adjacent duplicates.
  ListBox1.SetSorted(true);
  BitBtn1.SetKind(vcl::TBitBtnKind::bkClose);
  Panel1.SetVisible(false);
  Image1.SetAutoSize(true);
  RichEdit1.SetText("RichEdit1");
  // All five players are hidden and share one backend. The backend may be null, and each still
  // gets the poster and resolver.
  for (vcl::TMediaPlayer* player : {&mpw, &mpm, &mpavi, &MPcd, &mpmp3}) {
    player->SetVisible(false);
    player->SetBackend(backend);
    player->SetUiPoster(app_.Poster());
    // A lettered path opens the file the platform layer finds under it.
    player->SetPathResolver([&fs = fs_](const std::string& path) {
      // The lower-cased name the show command gives stands for the picked
      // file; a name as the disk spells it is taken first.
      const std::string full = fs.fullPath(path);
      std::string posix;
      // The on-disk spelling is tried before the typed one. If neither resolves, the caller's
      // original path is returned unchanged, not the expanded full path.
      if (fs.resolve(platform::Path::onDisk(full), posix) == platform::kOk ||
          fs.resolve(platform::Path::typed(full), posix) == platform::kOk)
        return posix;
      return path;
    });
  }
  mpw.SetDeviceType(vcl::dtWaveAudio);
  // Only the wave player has auto-rewind turned off.
  mpw.SetAutoRewind(false);
  mpm.SetDeviceType(vcl::dtSequencer);
  // mpm, mpavi and MPcd open automatically when StartUp calls Loaded(); mpw and mpmp3 do not.
  mpm.SetAutoOpen(true);
  mpavi.SetDeviceType(vcl::dtAVIVideo);
  mpavi.SetAutoOpen(true);
  MPcd.SetDeviceType(vcl::dtCDAudio);
  MPcd.SetAutoOpen(true);
  mpmp3.SetDeviceType(vcl::dtAutoSelect);
  file3.SetVisible(false);
  // This is the same attribute set FormCreate gives file2: every kind of file but no folder
  // entries.
  file3.SetFileType({vcl::ftReadOnly, vcl::ftHidden, vcl::ftSystem, vcl::ftVolumeID, vcl::ftArchive,
                     vcl::ftNormal});
}

TForm1::~TForm1() = default;

// fill adds entries to their owner in list order. Because of this, Choixdesfichiers2 ends with
// "Tous les fichiers" (filled after fileChoices), while Choixdesfichiers1 starts with it (filled
// before).
void TForm1::buildMenus() {
  // An item with its click handler, or a line or a submenu with none.
  struct Entry {
    vcl::TMenuItem& item;
    // Separators and submenu headers leave the handler null, so fill adds them without an OnClick.
    const char* handlerName = nullptr;
    void (TForm1::*handler)(vcl::TObject*) = nullptr;
  };
  auto fill = [this](vcl::TMenuItem& owner, std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) {
      if (e.handler != nullptr) {
        e.item.SetOnClick(e.handlerName,
                          [this, handler = e.handler](vcl::TObject* s) { (this->*handler)(s); });
      }
      owner.Add(e.item);
    }
  };
// The macro expands to two arguments, the stringised member name and its member pointer, so each
// braced entry carries item, name and handler. The #undef below keeps the macro local to this
// method.
#define FM_CLICK(handler) #handler, &TForm1::handler
  // Both "Choix des fichiers" submenus offer these choices, and "all files".
  auto fileChoices = [&fill](vcl::TMenuItem& submenu, vcl::TMenuItem& normal,
                             vcl::TMenuItem& archive, vcl::TMenuItem& hidden,
                             vcl::TMenuItem& readOnly, vcl::TMenuItem& system) {
    // Both submenus route their five choices to the same five handlers. Normal1 and
    // Touslesfichiers1 (captioned "Normal") both call Touslesfichiers1Click.
    fill(submenu, {{normal, FM_CLICK(Touslesfichiers1Click)},
                   {archive, FM_CLICK(FichiersArchives1Click)},
                   {hidden, FM_CLICK(Fichierscachs1Click)},
                   {readOnly, FM_CLICK(Fichiersenlectureseule1Click)},
                   {system, FM_CLICK(Fichierssystme1Click)}});
  };
  fill(PopupMenu1.Items(), {{MakeDirectory1, FM_CLICK(MakeDirectory1Click)},
                            {Effacecedirectory1, FM_CLICK(Effacecedirectory1Click)},
                            {N5},
                            {Choixdesfichiers2}});
  fileChoices(Choixdesfichiers2, Normal1, FichiersArchives2, Fichierscachs2,
              Fichiersenlectureseule2, Fichierssystme2);
  fill(Choixdesfichiers2, {{Touslesfichiers3, FM_CLICK(Touslesfichiers2Click)}});
  fill(PopupMenu2.Items(), {{MakeDirectory2, FM_CLICK(MakeDirectory2Click)},
                            {Effacecedirectory2, FM_CLICK(Effacecedirectory2Click)}});
  fill(PopupMenu3.Items(),
       {{Effacerlesfichiersslectionns1, FM_CLICK(Effacerlesfichiersslectionns1Click)},
        {x1, FM_CLICK(x1Click)},
        {N7},
        {Copierdans1, FM_CLICK(Copierdans1Click)},
        {N8},
        {Dplacerdans1, FM_CLICK(Dplacerdans1Click)},
        {Move1, FM_CLICK(Move1Click)},
        {N3},
        {Viderlaboite1, FM_CLICK(Viderlaboite1Click)}});
  // PopupMenu4 gets no popup component in StartUp. Its items are still used through Click(), as
  // file1Click does with Otersidouble1 after each addition to the basket.
  fill(PopupMenu4.Items(), {{file1refresh1, FM_CLICK(file1refresh1Click)},
                            {file2refresh1, FM_CLICK(file2refresh1Click)},
                            {Otersidouble1, FM_CLICK(Otersidouble1Click)}});
  // Copier1 shares Copierdans1Click with the basket menu, and Effacertouslesfichiers2 below shares
  // x1Click. A change to either handler affects both menus.
  fill(PopupMenu5.Items(), {{Copier1, FM_CLICK(Copierdans1Click)},
                            {Rename1, FM_CLICK(Rename1Click)},
                            {N4},
                            {Effacer1, FM_CLICK(Effacer1Click)},
                            {Effacertouslesfichiers1, FM_CLICK(Effacertouslesfichiers1Click)},
                            {Effacertouslesfichiers2, FM_CLICK(x1Click)},
                            {N1},
                            {Mettretouslesfichiers1, FM_CLICK(Mettretouslesfichiers1Click)},
                            {N2},
                            {Choixdesfichiers1},
                            {N6},
                            {Afficher1, FM_CLICK(Afficher1Click)},
                            {MusiqueCD1, FM_CLICK(MusiqueCD1Click)}});
  fill(Choixdesfichiers1, {{Touslesfichiers2, FM_CLICK(Touslesfichiers2Click)}});
  fileChoices(Choixdesfichiers1, Touslesfichiers1, FichiersArchives1, Fichierscachs1,
              Fichiersenlectureseule1, Fichierssystme1);
  fill(PopupMenu6.Items(), {{Copier2, FM_CLICK(Copier2Click)},
                            {Coller1, FM_CLICK(Coller1Click)},
                            {Supprimer1, FM_CLICK(Supprimer1Click)},
                            {N11},
                            {Touteffacer1, FM_CLICK(Touteffacer1Click)},
                            {N9},
                            {Enregistrer2, FM_CLICK(Enregistrer2Click)},
                            {Enregistrer1, FM_CLICK(Enregistrer1Click)},
                            {N10},
                            {Quitter1, FM_CLICK(Quitter1Click)}});
#undef FM_CLICK
}

void TForm1::wireEvents() {
  // on turns a member-function pointer into a callback bound to this form, the same pattern fill
  // uses for menu items.
  auto on = [this](void (TForm1::*handler)(vcl::TObject*)) {
    return [this, handler](vcl::TObject* s) { (this->*handler)(s); };
  };
  OnResize = on(&TForm1::FormResize);
  file1.OnChange = on(&TForm1::file1Change);
  file1.OnClick = on(&TForm1::file1Click);
  file1.OnDblClick = on(&TForm1::file1DblClick);
  drive1.OnChange = on(&TForm1::drive1Change);
  dir1.OnChange = on(&TForm1::dir1Change);
  dir1.OnClick = on(&TForm1::dir1Click);
  FilterComboBox1.OnChange = on(&TForm1::FilterComboBox1Change);
  file2.OnChange = on(&TForm1::file2Change);
  file2.OnDblClick = on(&TForm1::file2DblClick);
  drive2.OnChange = on(&TForm1::drive2Change);
  dir2.OnChange = on(&TForm1::dir2Change);
  ListBox1.OnClick = on(&TForm1::ListBox1Click);
  ListBox1.OnDblClick = on(&TForm1::ListBox1DblClick);
  // The close button calls Close() directly and does not pass through a traced handler.
  BitBtn1.OnClick = [this](vcl::TObject*) { Close(); };
  // The show button and the "Afficher" menu item run the same handler.
  BitBtn2.OnClick = on(&TForm1::Afficher1Click);
  Button1.OnClick = on(&TForm1::Button1Click);
}
