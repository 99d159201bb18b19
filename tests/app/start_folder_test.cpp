// Where the window starts when its lists cannot show the folder the process
// is in: the platform's error once, then the nearest folder above it that
// they can show, which every pane and label names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"
#include "tests/support/window_rig.h"

namespace {

// A folder deeper than the layer's 4,096 bytes, entered one step at a time as
// a shell does: no path the layer takes names it.
TEST(StartFolder, BeyondThePathLimitOpensAtTheDeepestFolderTheLayerCanName) {
  fmtest::TempTree tree{"deep"};
  const std::string step(200, 'd');
  ASSERT_EQ(chdir(tree.path().c_str()), 0);
  std::string expected = "C:\\";
  std::size_t posixLength = tree.path().size();
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(mkdir(step.c_str(), 0755), 0);
    ASSERT_EQ(chdir(step.c_str()), 0);
    posixLength += 1 + step.size();
    if (posixLength < 4096)
      expected += (expected.size() > 3 ? "\\" : "") + step;
  }
  platform::DriveTable drives;
  drives.map('C', tree.path());
  fmtest::WindowRig rig(std::move(drives));
  std::vector<std::string> shown;
  rig.dialogs().onShown = [&](const std::string& line) { shown.push_back(line); };
  TForm1& form = rig.make();
  form.StartUp();

  EXPECT_EQ(shown,
            std::vector<std::string>{"dialog error Gestionnaire de fichiers | Erreur E/S 206."});
  EXPECT_EQ(form.dir1.Directory(), expected);
  EXPECT_EQ(form.dir2.Directory(), expected);
  EXPECT_EQ(form.file1.Directory(), expected);
  EXPECT_EQ(form.file2.Directory(), expected);
  EXPECT_EQ(form.Label1.Caption(), expected + "\\");
  EXPECT_EQ(form.Label2.Caption(), expected + "\\");
  EXPECT_EQ(form.Label3.Caption(), "0 fichier\\0");
  EXPECT_EQ(form.Label5.Caption(), "0 fichier");
  EXPECT_EQ(form.dir1.Items().back(), expected + "\\" + step);
  EXPECT_EQ(rig.fs().currentDirectory(), expected);
  rig.close();
  // Deeper than a path reaches: rm walks it, where the tree's own removal
  // cannot.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(std::system(("rm -rf '" + tree.path() + "/" + step + "'").c_str()), 0);
}

}  // namespace
