// The text load and the saves on a real folder: failures injected in the file
// layer, files too large for the editor, and folders holding names that
// differ only in letter case.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/viewer/window_fixture.h"

namespace {

using platform::FaultOp;
using viewertest::TempFolder;
using viewertest::Window;
using Answer = vcl::ScriptedDialogs::Answer;

const std::string kError = "dialog error Gestionnaire de fichiers | ";

struct SaveFault {
  const char* name;
  FaultOp op;
  int nth;
  platform::ErrorCode code;
  const char* message;
};

void PrintTo(const SaveFault& f, std::ostream* os) {
  *os << f.name;
}

struct InterruptedSave : testing::TestWithParam<SaveFault> {
  void leavesTheFormerContent(bool inPlace);
};

// A save that fails part-way shows the I/O message, skips the rest of the
// command, leaves the former content and nothing beside it, and releases the
// file; both for a file replaced by a new one and for one written in place
// (a second hard link to it).
TEST_P(InterruptedSave, LeavesTheFormerContent) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "written in place" : "replaced");
    leavesTheFormerContent(inPlace);
  }
}

void InterruptedSave::leavesTheFormerContent(bool inPlace) {
  const SaveFault& f = GetParam();
  TempFolder folder;
  folder.write("docs/lettre.txt", "ancien\r\n");
  if (inPlace)
    std::filesystem::create_hard_link(folder.path("docs/lettre.txt"), folder.path("lien.txt"));
  Window w(folder.path(), "C:\\docs");
  TForm1& form = w.form();
  w.pick("lettre.txt");
  w.show();
  ASSERT_TRUE(form.RichEdit1.Showing());
  form.RichEdit1.userReplace(0, form.RichEdit1.TextLength(), "un\ndeux\ntrois");
  w.takeShown();

  w.fs().failNth(f.op, f.nth, f.code);
  w.dialogs().queue(Answer::Yes);
  w.menu(form.Enregistrer2);

  EXPECT_EQ(w.takeShown(), (std::vector<std::string>{"dialog confirmation Confirmation | "
                                                     "Ecraser<CR>lettre.txt",
                                                     kError + f.message}));
  EXPECT_EQ(folder.read("docs/lettre.txt"), "ancien\r\n");
  EXPECT_EQ(folder.names("docs"), std::vector<std::string>{"lettre.txt"});
  if (inPlace) {
    EXPECT_EQ(std::filesystem::hard_link_count(folder.path("lien.txt")), 2u);
  }
  EXPECT_EQ(form.SaveFile.writer, nullptr);
  EXPECT_TRUE(form.Panel1.Visible());
  EXPECT_EQ(form.ListBox1.Count(), 1);

  // The next save goes through.
  w.fs().clearFaults();
  w.dialogs().queue(Answer::Yes);
  w.menu(form.Enregistrer2);
  EXPECT_EQ(folder.read("docs/lettre.txt"), "un\r\ndeux\r\ntrois\r\n");
  if (inPlace) {
    EXPECT_EQ(folder.read("lien.txt"), "un\r\ndeux\r\ntrois\r\n");
  }
  EXPECT_FALSE(form.Panel1.Visible());
  EXPECT_EQ(form.ListBox1.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InterruptedSave,
    testing::Values(
        SaveFault{"Creation", FaultOp::Create, 1, platform::kTooManyOpenFiles,
                  "Trop de fichiers ouverts."},
        SaveFault{"SecondLine", FaultOp::Write, 2, platform::kRuntimeDiskFull, "Disque plein."},
        SaveFault{"LastLine", FaultOp::Write, 3, platform::kIoError, "Erreur E/S 1117."},
        SaveFault{"Closing", FaultOp::Rename, 1, platform::kAccessDenied,
                  "Accès au fichier refusé."}));

struct Unreadable {
  const char* name;
  std::uintmax_t size;  // a sparse file of that size, or 0 for a read fault
};

void PrintTo(const Unreadable& u, std::ostream* os) {
  *os << u.name;
}

struct UnreadableText : testing::TestWithParam<Unreadable> {};

// A text that cannot be taken in: the information box with the scratch name,
// the panel hidden, the editor as it was.
TEST_P(UnreadableText, LeavesTheEditorAsItWas) {
  const Unreadable& u = GetParam();
  TempFolder folder;
  folder.write("docs/avant.txt", "avant");
  folder.write("docs/Gros.TXT", "x");
  if (u.size > 0)
    std::filesystem::resize_file(folder.path("docs/Gros.TXT"), u.size);
  Window w(folder.path(), "C:\\docs");
  TForm1& form = w.form();
  w.pick("avant.txt");
  w.show();
  form.Button1.userClick();
  w.pick("Gros.TXT");
  if (u.size == 0)
    w.fs().failNth(FaultOp::Read, 1, platform::kAccessDenied);
  w.takeShown();
  w.show();
  EXPECT_EQ(w.takeShown(),
            std::vector<std::string>{"dialog information Gestionnaire de "
                                     "fichiers | Edition impossible de<CR>gros.txt"});
  EXPECT_FALSE(form.Panel1.Visible());
  EXPECT_EQ(form.RichEdit1.Text(), "avant");
}

INSTANTIATE_TEST_SUITE_P(Texts, UnreadableText,
                         testing::Values(Unreadable{"ReadFault", 0},
                                         Unreadable{"JustOverTheLimit", (64u << 20) + 1},
                                         Unreadable{"HundredMegabytes", 100u << 20}));

// Every byte value shown as text: taken as Windows-1252, and written back
// unchanged, line ends apart.
TEST(ShownText, BinaryContentGoesBackByteForByte) {
  TempFolder folder;
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    if (i != '\r' && i != '\n')
      bytes += static_cast<char>(i);
  }
  folder.write("docs/binaire.dat", bytes + "\r\n");
  Window w(folder.path(), "C:\\docs");
  w.show();
  ASSERT_TRUE(w.form().RichEdit1.Showing());
  EXPECT_EQ(w.form().RichEdit1.Lines().Count(), 1);
  w.dialogs().queue(Answer::Yes);
  w.menu(w.form().Enregistrer2);
  EXPECT_EQ(folder.read("docs/binaire.dat"), bytes + "\r\n");
}

// Where a folder holds Note.txt and note.txt, the show command and
// "Enregistrer" act on the one the user picked.
TEST(CaseVariants, TheFilePickedIsShownAndSaved) {
  TempFolder folder;
  folder.write("docs/Note.txt", "majuscule");
  folder.write("docs/note.txt", "minuscule");
  for (const std::string picked : {"Note.txt", "note.txt"}) {
    Window w(folder.path(), "C:\\docs");
    TForm1& form = w.form();
    w.pick(picked);
    EXPECT_EQ(form.BitBtn2.Caption(), "Afficher note.txt");
    w.show();
    const std::string before = folder.read("docs/" + picked);
    EXPECT_EQ(form.RichEdit1.Text(), before);
    EXPECT_EQ(form.Label7.Caption(), "C:\\docs\\note.txt");
    const std::string other = picked == "Note.txt" ? "note.txt" : "Note.txt";
    const std::string untouched = folder.read("docs/" + other);
    form.RichEdit1.userReplace(0, form.RichEdit1.TextLength(), "nouveau " + picked);
    w.dialogs().queue(Answer::Yes);
    w.menu(form.Enregistrer2);
    EXPECT_EQ(folder.read("docs/" + picked), "nouveau " + picked + "\r\n");
    EXPECT_EQ(folder.read("docs/" + other), untouched);
  }
}

// A save onto an existing file under another letter case replaces that file
// and keeps its name.
TEST(CaseVariants, SaveAsKeepsTheExistingName) {
  TempFolder folder;
  folder.write("docs/a.txt", "texte");
  folder.write("docs/Lettre.TXT", "ancien");
  Window w(folder.path(), "C:\\docs");
  w.pick("a.txt");
  w.show();
  w.dialogs().queue(Answer::Save, "C:\\docs\\LETTRE.txt");
  w.menu(w.form().Enregistrer1);
  EXPECT_EQ(folder.names("docs"), (std::vector<std::string>{"Lettre.TXT", "a.txt"}));
  EXPECT_EQ(folder.read("docs/Lettre.TXT"), "texte\r\n");
}

}  // namespace
