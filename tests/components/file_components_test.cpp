// The file list, directory list and drive selector on real temporary folders:
// when they read, what they raise and in which order, and what a failure leaves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/directory_list_box.h"
#include "components/drive_combo_box.h"
#include "components/file_list_box.h"
#include "components/label.h"
#include "platform/errors.h"
#include "tests/components/folders_fixture.h"
#include "tests/support/doubles.h"

namespace {

class Folders : public componenttest::OnFolders {
 protected:
  Folders()
      : OnFolders({"c/docs/sub/", "c/other/", "d/", "c/docs/b.txt", "c/docs/A.txt", "c/docs/c.txt",
                   "c/other/z.txt"},
                  [](platform::DriveTable& drives, const fmtest::TempTree& tree) {
                    drives.map('D', tree.path("d"), platform::DriveType::Fixed, "DATA");
                    drives.setNotReady('A');
                  }) {}
};

TEST_F(Folders, FileListRecordsChangesUntilItsWindowExistsThenReadsOnce) {
  vcl::TFileListBox list("file1", nullptr, 0, 0, 177, 100, *fs_);
  list.SetMultiSelect(true);
  int changes = 0;
  list.OnChange = [&](vcl::TObject*) { ++changes; };
  list.SetDirectory("C:\\other");
  list.SetMask("*.txt");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Directory(), "C:\\other");
  list.HandleNeeded();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"z.txt"}));
  EXPECT_EQ(list.ItemIndex(), 0);  // the focus, in a multiple-selection list
  // The present values again: nothing happens.
  list.SetDirectory("C:\\other");
  list.SetMask("*.txt");
  EXPECT_EQ(changes, 1);
  // Another letter case names another folder, missing here: the list stays.
  EXPECT_THROW(list.SetDirectory("c:\\OTHER"), std::exception);
  EXPECT_EQ(list.Directory(), "C:\\other");
  EXPECT_EQ(changes, 1);
  // The mask compares exactly.
  list.SetMask("*.TXT");
  EXPECT_EQ(changes, 2);
}

TEST_F(Folders, FileListClickComesFirstAndChangeOnlyWhenTheCurrentEntryMoves) {
  vcl::TFileListBox list("file1", nullptr, 0, 0, 177, 100, *fs_);
  list.SetMultiSelect(true);
  std::string events;
  list.OnClick = [&](vcl::TObject*) { events += "click "; };
  list.OnChange = [&](vcl::TObject*) { events += "change "; };
  list.HandleNeeded();
  ASSERT_EQ(list.Items(), (std::vector<std::string>{"A.txt", "b.txt", "c.txt"}));
  struct Step {
    std::function<void()> act;
    std::string events;
    int current;
  };
  const Step steps[] = {
      {[&] { list.userClick(0); }, "click ", 0},  // current since the reading
      {[&] { list.userClick(2); }, "click change ", 2},
      {[&] { list.userClick(2); }, "click ", 2},
      {[&] { list.userKey(+1); }, "", 2},  // at the end
      {[&] { list.userKey(-1); }, "click change ", 1},
      {[&] { list.userCtrlClick(0); }, "click change ", 0},
  };
  events = "change ";
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    events.clear();
    steps[i].act();
    EXPECT_EQ(events, steps[i].events) << "step " << i;
    EXPECT_EQ(list.ItemIndex(), steps[i].current) << "step " << i;
    EXPECT_TRUE(list.isConsistent()) << "step " << i;
  }
  EXPECT_TRUE(list.Selected(0));
  EXPECT_TRUE(list.Selected(1));
  EXPECT_FALSE(list.Selected(2));
}

// Entries are kept packed (a name arena and offsets): each still reads as the
// list shows it, and a file whose name has brackets is no folder.
TEST_F(Folders, FileListShowsFoldersInBracketsAndTellsThemFromLookalikes) {
  tree_.create({"c/mixed/Zoé/", "c/mixed/[x]", "c/mixed/été.txt", "c/mixed/a"});
  vcl::TFileListBox list("file1", nullptr, 0, 0, 177, 100, *fs_);
  list.SetDirectory("C:\\mixed");
  list.SetFileType({vcl::ftDirectory, vcl::ftNormal, vcl::ftArchive});
  list.HandleNeeded();
  ASSERT_EQ(list.Items(), (std::vector<std::string>{"[x]", "a", "été.txt", "[Zoé]"}));
  const bool folders[] = {false, false, false, true};
  const char* names[] = {"[x]", "a", "été.txt", "Zoé"};
  for (std::size_t i = 0; i < std::size(folders); ++i) {
    EXPECT_EQ(list.Items().folder(i), folders[i]) << i;
    EXPECT_EQ(list.Items().name(i), names[i]) << i;
  }
  EXPECT_TRUE(list.isConsistent());
  // A folder with nothing to show leaves nothing behind.
  list.SetMask("*.none");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.Items().empty());
}

TEST_F(Folders, SingleSelectionListHasNoCurrentEntryAfterReading) {
  vcl::TFileListBox list("file2", nullptr, 0, 0, 177, 100, *fs_);
  int changes = 0;
  list.OnChange = [&](vcl::TObject*) { ++changes; };
  list.HandleNeeded();
  EXPECT_EQ(list.ItemIndex(), -1);
  list.userClick(0);  // differs from -1: a change
  EXPECT_EQ(changes, 2);
}

TEST_F(Folders, BringingToAMissingFolderRaisesAndLeavesTheListAsItWas) {
  vcl::TFileListBox list("file3", nullptr, 0, 0, 177, 100, *fs_);
  list.HandleNeeded();
  EXPECT_THROW(list.ApplyFilePath("C:\\nowhere"), platform::EInOutError);
  EXPECT_EQ(list.Directory(), "C:\\docs");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(fs_->currentDirectory(), "C:\\docs");
}

TEST_F(Folders, DirectoryListChangeGivesTheFileListThenTheLabelThenOnChange) {
  vcl::TFileListBox files("file2", nullptr, 0, 0, 177, 100, *fs_);
  vcl::TDirectoryListBox dirs("dir2", nullptr, 0, 0, 177, 100, *fs_, width_);
  vcl::TLabel label("Label2", nullptr, 0, 0, 10, 10);
  dirs.SetFileList(&files);
  dirs.SetDirLabel(&label);
  EXPECT_EQ(label.Caption(), "C:\\docs");
  files.HandleNeeded();
  dirs.HandleNeeded();
  EXPECT_EQ(dirs.Items(), (std::vector<std::string>{"C:\\", "C:\\docs", "C:\\docs\\sub"}));
  std::string events;
  files.OnChange = [&](vcl::TObject*) { events += "files(" + label.Caption() + ") "; };
  dirs.OnChange = [&](vcl::TObject*) { events += "dirs(" + label.Caption() + ")"; };
  dirs.userOpen(2);
  EXPECT_EQ(events, "files(C:\\docs) dirs(C:\\docs\\sub)");
  EXPECT_EQ(fs_->currentDirectory(), "C:\\docs\\sub");
  // Drives: the present one does nothing; one not ready raises and moves nothing.
  events.clear();
  dirs.SetDrive('c');
  EXPECT_EQ(events, "");
  EXPECT_THROW(dirs.SetDrive('a'), platform::EInOutError);
  EXPECT_EQ(dirs.Directory(), "C:\\docs\\sub");
  dirs.SetDrive('d');
  EXPECT_EQ(dirs.Directory(), "D:\\");
  EXPECT_EQ(label.Caption(), "D:");
  dirs.SetDrive('c');  // back to the folder last visited there
  EXPECT_EQ(dirs.Directory(), "C:\\docs\\sub");
}

// Each entry as a view shows it (name, open folder, depth), before and after
// Enter opens the root.
TEST_F(Folders, DirectoryListEntriesAsShownAndEnterOpensTheHighlightedOne) {
  vcl::TDirectoryListBox dirs("dir1", nullptr, 0, 0, 177, 100, *fs_, width_);
  dirs.HandleNeeded();
  auto shown = [&dirs] {
    std::string out;
    for (int i = 0; i < dirs.Count(); ++i) {
      out += std::string(dirs.EntryName(i)) + (dirs.Opened(i) ? "+" : "-") +
             std::to_string(dirs.Depth(i)) + " ";
    }
    return out;
  };
  EXPECT_EQ(shown(), "c:\\+0 docs+1 sub-2 ");
  dirs.userKey(vcl::ListKey::Home, 10);
  EXPECT_EQ(dirs.Directory(), "C:\\docs");  // a key only highlights
  dirs.userEnter();
  EXPECT_EQ(dirs.Directory(), "C:\\");
  EXPECT_EQ(shown(), "c:\\+0 docs-1 other-1 ");
}

TEST_F(Folders, DirectoryLabelShortensLeadingFoldersToFitTheList) {
  vcl::TDirectoryListBox dirs("dir2", nullptr, 0, 0, 0, 100, *fs_, width_);
  struct Case {
    int width;  // pixels, 6 a character
    std::string shown;
  };
  // C:\docs\sub is 11 characters.
  const Case cases[] = {{66, "C:\\docs\\sub"}, {60, "C:\\...\\sub"}, {54, "...\\sub"}};
  for (const Case& c : cases) {
    dirs.SetWidth(c.width);
    ASSERT_NO_THROW(dirs.SetDirectory("C:\\docs\\sub"));
    EXPECT_EQ(dirs.DisplayForm(), c.shown) << c.width;
  }
}

TEST_F(Folders, DriveSelectorRaisesChangeOnCreationAndOnEveryUserPick) {
  vcl::TDriveComboBox combo("drive1", nullptr, 0, 0, 61, 19, *fs_);
  int changes = 0;
  combo.OnChange = [&](vcl::TObject*) { ++changes; };
  combo.HandleNeeded();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(combo.Items(), (std::vector<std::string>{"a:", "c:", "d: DATA"}));
  // Each entry's drive and type, for the glyph a view draws beside it.
  EXPECT_EQ(combo.LetterOf(0), 'a');
  EXPECT_EQ(combo.TypeOf(0), platform::DriveType::Removable);
  EXPECT_EQ(combo.LetterOf(2), 'd');
  EXPECT_EQ(combo.TypeOf(2), platform::DriveType::Fixed);
  combo.userSelect('c');  // the selected drive: change all the same
  combo.SetDrive('c');    // from code: nothing
  EXPECT_EQ(changes, 2);
  combo.userSelect('D');
  EXPECT_EQ(combo.Drive(), 'd');
  EXPECT_EQ(changes, 3);
}

}  // namespace
