// The text load and the saves on a real folder: failures injected in the file
// layer, files too large for the editor, and folders holding names that
// differ only in letter case.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/support/bytes_read.h"
#include "tests/support/child_within.h"
#include "tests/support/named_case.h"
#include "tests/support/temp_tree.h"
#include "tests/viewer/window_fixture.h"

namespace {

using fmtest::PrintTo;

using fmtest::TempTree;
using platform::FaultOp;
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
  TempTree folder;
  folder.createFile("docs/lettre.txt", "ancien\r\n");
  if (inPlace)
    std::filesystem::create_hard_link(folder.path("docs/lettre.txt"), folder.path("lien.txt"));
  Window w(folder.path(), "C:\\docs");
  TForm1& form = w.form();
  w.pick("lettre.txt");
  w.show();
  ASSERT_TRUE(form.RichEdit1.Showing());
  form.RichEdit1.userReplace(0, form.RichEdit1.TextLength(), "un\ndeux\ntrois");
  w.takeShown();

  w.faults().failNth(f.op, f.nth, f.code);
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
  w.faults().clear();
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

struct UnreadableText : testing::TestWithParam<Unreadable> {};

// A text that cannot be taken in: the information box with the scratch name,
// the panel hidden, the editor as it was.
TEST_P(UnreadableText, LeavesTheEditorAsItWas) {
  const Unreadable& u = GetParam();
  TempTree folder;
  folder.createFile("docs/avant.txt", "avant");
  folder.createFile("docs/Gros.TXT", "x");
  if (u.size > 0)
    std::filesystem::resize_file(folder.path("docs/Gros.TXT"), u.size);
  Window w(folder.path(), "C:\\docs");
  TForm1& form = w.form();
  w.pick("avant.txt");
  w.show();
  form.Button1.userClick();
  w.pick("Gros.TXT");
  if (u.size == 0)
    w.faults().failNth(FaultOp::Read, 1, platform::kAccessDenied);
  w.takeShown();
  const std::uint64_t read = fmtest::bytesReadSoFar();
  w.show();
  EXPECT_EQ(w.takeShown(),
            std::vector<std::string>{"dialog information Gestionnaire de "
                                     "fichiers | Edition impossible de<CR>gros.txt"});
  EXPECT_FALSE(form.Panel1.Visible());
  EXPECT_EQ(form.RichEdit1.Text(), "avant");
  if (u.size > 0) {  // refused from its size, unread
    EXPECT_LT(fmtest::bytesReadSoFar() - read, std::uint64_t{1} << 20);
  }
}

// A regular file whose read would wait (the kernel's log): refused at once as
// a text that cannot be read, never a window that stops.
TEST(ShownText, AFileWhoseReadWouldWaitIsRefusedAtOnce) {
  if (access("/proc/kmsg", R_OK) != 0)
    GTEST_SKIP() << "/proc/kmsg cannot be read here (root reads it)";
  const std::optional<int> ended = fmtest::inChildWithin(std::chrono::seconds(30), [] {
    Window w("/", "C:\\proc");
    w.pick("kmsg");
    w.show();
    const std::vector<std::string> refused{
        "dialog information Gestionnaire de fichiers | Edition impossible de<CR>kmsg"};
    return w.takeShown() == refused && !w.form().Panel1.Visible() ? 0 : 1;
  });
  ASSERT_TRUE(ended.has_value()) << "the show command waited on the file";
  EXPECT_EQ(*ended, 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, UnreadableText,
                         testing::Values(Unreadable{"ReadFault", 0},
                                         Unreadable{"JustOverTheLimit", (64u << 20) + 1},
                                         Unreadable{"HundredMegabytes", 100u << 20}));

// Every byte value shown as text: taken as Windows-1252, and written back
// unchanged, line ends apart.
TEST(ShownText, BinaryContentGoesBackByteForByte) {
  TempTree folder;
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    if (i != '\r' && i != '\n')
      bytes += static_cast<char>(i);
  }
  folder.createFile("docs/binaire.dat", bytes + "\r\n");
  Window w(folder.path(), "C:\\docs");
  w.show();
  ASSERT_TRUE(w.form().RichEdit1.Showing());
  EXPECT_EQ(w.form().RichEdit1.Lines().Count(), 1);
  w.dialogs().queue(Answer::Yes);
  w.menu(w.form().Enregistrer2);
  EXPECT_EQ(folder.read("docs/binaire.dat"), bytes + "\r\n");
}

struct EncodedText {
  const char* name;
  std::string bytes;   // "Été\r\n" in the encoding, after its mark
  std::string marked;  // what a save starts with after Ω is typed
};

struct TextEncodings : testing::TestWithParam<EncodedText> {};

// An unchanged load and save changes no byte; a typed Ω survives a save and
// a new load, in the file's own encoding where it holds Ω, else in UTF-8.
TEST_P(TextEncodings, SavedBackByteForByteAndTypedCharactersSurvive) {
  const EncodedText& t = GetParam();
  TempTree folder;
  folder.createFile("docs/texte.txt", t.bytes);
  Window w(folder.path(), "C:\\docs");
  TForm1& form = w.form();
  w.show();
  ASSERT_EQ(form.RichEdit1.Text(), "Été\n");
  w.dialogs().queue(Answer::Yes);
  w.menu(form.Enregistrer2);
  EXPECT_EQ(folder.read("docs/texte.txt"), t.bytes);

  w.show();
  form.RichEdit1.userReplace(3, 0, " Ω");
  w.dialogs().queue(Answer::Yes);
  w.menu(form.Enregistrer2);
  EXPECT_EQ(folder.read("docs/texte.txt").substr(0, t.marked.size()), t.marked);
  w.show();
  EXPECT_EQ(form.RichEdit1.Text(), "Été Ω\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, TextEncodings,
    testing::Values(EncodedText{"Utf16LE", std::string("\xFF\xFE\xC9\0t\0\xE9\0\r\0\n\0", 12),
                                std::string("\xFF\xFE\xC9\0", 4)},
                    EncodedText{"Utf16BE", std::string("\xFE\xFF\0\xC9\0t\0\xE9\0\r\0\n", 12),
                                std::string("\xFE\xFF\0\xC9", 4)},
                    EncodedText{"Utf8WithMark", "\xEF\xBB\xBF\xC3\x89t\xC3\xA9\r\n",
                                "\xEF\xBB\xBF\xC3\x89"},
                    EncodedText{"Utf8", "\xC3\x89t\xC3\xA9\r\n", "\xC3\x89"},
                    EncodedText{"Windows1252", "\xC9t\xE9\r\n", "\xC3\x89"}),
    [](const testing::TestParamInfo<EncodedText>& p) { return std::string(p.param.name); });

// A small volume of its own, mounted for the test and filled to the last block.
class FullVolume {
 public:
  explicit FullVolume(std::string path) : path_(std::move(path)) {
    std::filesystem::create_directories(path_);
    if (geteuid() != 0) {
      reason_ = "mounting a volume needs root";
    } else if (mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      reason_ = std::string("mounting a tmpfs was refused: ") + std::strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  ~FullVolume() {
    if (mounted_)
      umount2(path_.c_str(), MNT_DETACH);
  }
  const std::string& skipReason() const { return reason_; }
  // Takes every free block with a file of its own.
  void fill() const {
    std::ofstream out(path_ + "/plein.bin", std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
  }

 private:
  std::string path_;
  std::string reason_;
  bool mounted_ = false;
};

// A real full disk: "Disque plein" whatever the system called it, and the
// former content stays, both for a file replaced by a new one and for one
// written in place (a second hard link to it).
TEST(FullDisk, SaveShowsDisquePleinAndKeepsTheFormerContent) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "written in place" : "replaced");
    TempTree folder;
    FullVolume volume(folder.path("docs"));
    if (!volume.skipReason().empty())
      GTEST_SKIP() << volume.skipReason();
    folder.createFile("docs/lettre.txt", "ancien\r\n");
    if (inPlace)
      std::filesystem::create_hard_link(folder.path("docs/lettre.txt"),
                                        folder.path("docs/lien.txt"));
    volume.fill();
    Window w(folder.path(), "C:\\docs");
    TForm1& form = w.form();
    w.pick("lettre.txt");
    w.show();
    form.RichEdit1.userReplace(0, form.RichEdit1.TextLength(), std::string(100000, 'a'));
    w.takeShown();
    w.dialogs().queue(Answer::Yes);
    w.menu(form.Enregistrer2);
    EXPECT_EQ(w.takeShown(), (std::vector<std::string>{"dialog confirmation Confirmation | "
                                                       "Ecraser<CR>lettre.txt",
                                                       kError + "Disque plein."}));
    EXPECT_EQ(folder.read("docs/lettre.txt"), "ancien\r\n");
    EXPECT_EQ(form.SaveFile.writer, nullptr);
    EXPECT_TRUE(form.Panel1.Visible());
  }
}

// An ordinary user saves a file they may write in a folder they may not:
// the file is written in place and keeps its owner; nothing is left beside
// it. Run through the scenario driver as the user "nobody".
TEST(OrdinaryUser, SavesAWritableFileInAReadOnlyFolder) {
  if (geteuid() != 0)
    GTEST_SKIP() << "running the save as another user needs root";
  TempTree folder;
  std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
  folder.createFile("root/docs/lettre.txt", "ancien\r\n");
  ASSERT_EQ(chown(folder.path("root/docs/lettre.txt").c_str(), 65534, 65534), 0);
  std::filesystem::permissions(folder.path("root/docs"), std::filesystem::perms(0555));
  folder.createFile(
      "save.scn",
      "drive C at " + folder.path("root") +
          "\n"
          "start C:\\docs\n"
          "button BitBtn2\n"
          "edit RichEdit1 nouveau<CR>texte\n"
          "answer yes\n"
          "menu Enregistrer2\n"
          "expect-no-output dialog error Gestionnaire de fichiers | Accès au fichier refusé.\n"
          "expect Panel1.Visible False\n");
  const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups " +
                              std::string(FM_SCENARIO_PROGRAM) + " " + folder.path("save.scn") +
                              " > " + folder.path("out.txt") + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << folder.read("out.txt");
  EXPECT_EQ(folder.read("root/docs/lettre.txt"), "nouveau\r\ntexte\r\n");
  EXPECT_EQ(folder.names("root/docs"), std::vector<std::string>{"lettre.txt"});
  struct stat st {};
  ASSERT_EQ(stat(folder.path("root/docs/lettre.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
}

// Where a folder holds Note.txt and note.txt, the show command and
// "Enregistrer" act on the one the user picked.
TEST(CaseVariants, TheFilePickedIsShownAndSaved) {
  TempTree folder;
  folder.createFile("docs/Note.txt", "majuscule");
  folder.createFile("docs/note.txt", "minuscule");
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
  TempTree folder;
  folder.createFile("docs/a.txt", "texte");
  folder.createFile("docs/Lettre.TXT", "ancien");
  Window w(folder.path(), "C:\\docs");
  w.pick("a.txt");
  w.show();
  w.dialogs().queue(Answer::Save, "C:\\docs\\LETTRE.txt");
  w.menu(w.form().Enregistrer1);
  EXPECT_EQ(folder.names("docs"), (std::vector<std::string>{"Lettre.TXT", "a.txt"}));
  EXPECT_EQ(folder.read("docs/Lettre.TXT"), "texte\r\n");
}

}  // namespace
