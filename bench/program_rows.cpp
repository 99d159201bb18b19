#include "bench/program_rows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/picture_bombs.h"

namespace bench {
namespace {

// "100,000"
std::string thousands(int n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

// The program started in a folder holding one picture file, which is then
// the source list's current entry, and shown by the show button: the memory
// the show adds beside ImageMagick decoding the same file.
ProgramRow pictureRow(const ProgramPaths& paths, const std::string& name, const std::string& bytes,
                      const std::string& fate) {
  const std::string folder = paths.scratch + "/picture-" + name;
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/" + name;
  std::ofstream(file, std::ios::binary) << bytes;
  ProgramRow row;
  row.figure =
      "show " + name + " (" + thousands(static_cast<int>(bytes.size())) + " bytes, " + fate + ")";
  row.ours.argv = {paths.program, folder};
  row.ours.env = {"QT_QPA_PLATFORM=xcb"};
  row.ours.then = "shown";
  row.tool = {"/usr/bin/convert", file, "null:"};  // ImageMagick's own, whatever PATH holds
  row.toolName = "convert FILE null:";
  row.addedMiBBound = 256;
  return row;
}

}  // namespace

std::string listFolder(const ProgramPaths& paths, int n) {
  const std::string folder = paths.lists + "/list" + std::to_string(n);
  return std::filesystem::is_directory(folder) ? folder : "";
}

ProgramRow startUpRow(const ProgramPaths& paths, int n) {
  const std::string folder = listFolder(paths, n);
  ProgramRow row;
  row.figure = "start-up in " + thousands(n) + " files";
  row.ours.argv = {paths.program, folder};
  row.ours.env = {"QT_QPA_PLATFORM=xcb"};
  row.tool = {"ls", "-l", folder};
  row.toolName = "ls -l";
  row.timeYardstick = n >= 100000 ? 0.5 : 0;
  row.memoryYardstick = n >= 1000000 ? 1.0 : 0;
  return row;
}

namespace {

constexpr uid_t kNobody = 65534;

// The program as a user meets it: unpacked from the package, run by an
// ordinary user with a home of their own, so that GStreamer keeps its
// registry there (the warm-up run makes it, the measured runs find it).
ProgramRow installedStartRow(const ProgramPaths& paths, int n) {
  const std::string home = paths.scratch + "/home-nobody";
  std::filesystem::create_directories(home);
  ProgramRow row;
  if (chown(home.c_str(), kNobody, kNobody) != 0 || chmod(home.c_str(), 0700) != 0)
    return row;
  const std::string folder = listFolder(paths, n);
  row.figure = "as installed, start-up in " + thousands(n) + " files";
  row.ours.argv = {"setpriv",        "--reuid=65534", "--regid=65534",
                   "--clear-groups", paths.installed, folder};
  row.ours.env = {"QT_QPA_PLATFORM=xcb", "HOME=" + home, "XDG_RUNTIME_DIR=" + home,
                  "XDG_CACHE_HOME=" + home + "/.cache", "XDG_CONFIG_HOME=" + home + "/.config"};
  row.tool = {"ls", "-l", folder};
  row.toolName = "ls -l";
  row.timeYardstick = n >= 100000 ? 0.5 : 0;
  return row;
}

}  // namespace

std::vector<ProgramRow> furtherRows(const ProgramPaths& paths) {
  // One line a row: rows.push_back(someRow(paths));
  std::vector<ProgramRow> rows;
  // An ordinary user is only to be had by root; the package only when made.
  if (geteuid() == 0 && !paths.installed.empty()) {
    for (int n : {10000, 100000}) {
      if (!listFolder(paths, n).empty())
        rows.push_back(installedStartRow(paths, n));
    }
  }
  std::erase_if(rows, [](const ProgramRow& row) { return row.figure.empty(); });
  return rows;
}

std::vector<ProgramRow> pictureRows(const ProgramPaths& paths) {
  namespace bombs = fmtest::bombs;
  const struct {
    const char* name;
    std::string bytes;
    const char* fate;
  } pictures[] = {{"square.bmp", bombs::squareBitmap(), "8192 x 8192, refused"},
                  {"line.bmp", bombs::lineBitmap(), "60,000,000 x 1, refused"},
                  {"rle-square.bmp", bombs::rleSquareBitmap(), "RLE8 8000 x 8000, refused"},
                  {"rle.bmp", bombs::rleBitmap(), "RLE8 16384 x 16384, refused"},
                  {"headers.bmp", bombs::headerOnlyBitmap(), "16384 x 16384, refused"},
                  {"png.ico", bombs::pngIcon(), "PNG 16384 x 16384, refused"},
                  {"bitmap.ico", bombs::bitmapIcon(), "16384 x 16384, refused"},
                  {"largest-shown.bmp", bombs::largestShownBitmap(), "RLE8 7600 x 7600, shown"}};
  std::vector<ProgramRow> rows;
  for (const auto& p : pictures)
    rows.push_back(pictureRow(paths, p.name, p.bytes, p.fate));
  return rows;
}

}  // namespace bench
