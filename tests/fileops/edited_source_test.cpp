// The restrictive move deletes a source only while it is what its copy read
// and its copy is still in place: a source that another program writes to,
// or replaces, while the delete step's confirmation is open stays in the
// source folder with that edit, and so does one whose copy was removed or
// replaced meanwhile. The change is made from inside the answer to that
// confirmation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/app/form_fixture.h"
#include "tests/support/named_case.h"

namespace {

using fmtest::PrintTo;

namespace stdfs = std::filesystem;

void writeFile(const stdfs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

struct Edit {
  const char* name;
  // None: both left as copied.
  std::function<void(const stdfs::path& source, const stdfs::path& copy)> edit;
  const char* sourceAfter;              // nullptr: deleted
  const char* copyAfter = "version 1";  // nullptr: gone
};

const Edit kEdits[] = {
    {"Unchanged", nullptr, nullptr},
    // The same size, at once: within the same tick of the clock as the copy.
    {"RewrittenInPlace",
     [](const stdfs::path& s, const stdfs::path&) { writeFile(s, "version 2"); }, "version 2"},
    {"Appended",
     [](const stdfs::path& s, const stdfs::path&) {
       std::ofstream(s, std::ios::binary | std::ios::app) << " bis";
     },
     "version 1 bis"},
    // Saved as editors save: a new file renamed over the old one.
    {"ReplacedByANewFile",
     [](const stdfs::path& s, const stdfs::path&) {
       writeFile(stdfs::path(s) += ".new", "version 2");
       stdfs::rename(stdfs::path(s) += ".new", s);
     },
     "version 2"},
    // The copy, removed or replaced by another program: the source is then
    // the only whole file left.
    {"CopyRemoved", [](const stdfs::path&, const stdfs::path& c) { stdfs::remove(c); }, "version 1",
     nullptr},
    {"CopyReplaced",
     [](const stdfs::path&, const stdfs::path& c) {
       stdfs::remove(c);
       writeFile(c, "version 1");
     },
     "version 1"},
};

class EditedSource : public apptest::HeadlessForm, public testing::WithParamInterface<Edit> {};

TEST_P(EditedSource, StaysWithItsEditWhenChangedSinceItsCopy) {
  const stdfs::path source = dir_.path("c/docs/a.txt");
  dir_.createFile("c/docs/a.txt", "version 1");
  dir_.createFile("c/docs/b.txt", "autre");
  form_->StartUp();
  rig_.user([&] { form_->drive2.userSelect('d'); });
  ASSERT_EQ(form_->Label2.Caption(), "D:\\");
  rig_.user([&] { form_->Mettretouslesfichiers1.Click(); });
  ASSERT_EQ(form_->ListBox1.Count(), 3);

  int warnings = 0;
  dialogs_.onShown = [&](const std::string& line) {
    if (line == "dialog warning Avertissement | Effacer les fichiers sélectionnés") {
      ++warnings;
      if (GetParam().edit)
        GetParam().edit(source, dir_.path("d/a.txt"));
    }
  };
  dialogs_.onProblem = [](const std::string& problem) { ADD_FAILURE() << problem; };
  using A = vcl::ScriptedDialogs::Answer;
  dialogs_.queue(A::Yes);
  dialogs_.queue(A::Yes);
  rig_.user([&] { form_->Dplacerdans1.Click(); });

  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(dialogs_.queued(), 0u);
  if (GetParam().copyAfter == nullptr) {
    EXPECT_FALSE(dir_.exists("d/a.txt"));
  } else {
    EXPECT_EQ(dir_.read("d/a.txt"), GetParam().copyAfter);
  }
  EXPECT_EQ(dir_.read("d/b.txt"), "autre");
  EXPECT_EQ(dir_.read("d/lettre.txt"), "x");
  // The others were moved whatever happened to a.txt.
  EXPECT_FALSE(dir_.exists("c/docs/b.txt"));
  EXPECT_FALSE(dir_.exists("c/docs/lettre.txt"));
  if (GetParam().sourceAfter == nullptr) {
    EXPECT_FALSE(dir_.exists("c/docs/a.txt"));
  } else {
    EXPECT_EQ(dir_.read("c/docs/a.txt"), GetParam().sourceAfter);
  }
  EXPECT_EQ(form_->file1.Count(), GetParam().sourceAfter == nullptr ? 0 : 1);
  EXPECT_EQ(form_->ListBox1.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Edits, EditedSource, testing::ValuesIn(kEdits));

}  // namespace
