// Resolving 10,000 lower-cased names in a folder of 10,000 mixed-case files,
// beside one listing of that folder. Usage: resolve_bench [count] [base folder]
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/filesystem.h"
#include "platform/text.h"

namespace {

// Milliseconds on the steady clock since `start`, as a fraction, so passes shorter than a
// millisecond still show.
double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for a non-numeric argument, and then no files are made.
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const char* tmp = std::getenv("TMPDIR");
  // The base folder is the second argument, else TMPDIR when it is set and non-empty, else /tmp.
  std::string base = argc > 2 ? argv[2] : (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
  std::string folder = base + "/fm-resolve-bench-XXXXXX";
  // mkdtemp replaces the trailing XXXXXX inside the string's own buffer, so `folder` then holds
  // the created folder's real name.
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }

  // Mixed-case names: "Report_00042.TxT", "PHOTO_00043.Jpg", ...
  const char* stems[] = {"Report", "PHOTO", "notes", "Song", "ReadMe"};
  const char* exts[] = {".TxT", ".Jpg", ".DOC", ".mp3", ".Ini"};
  std::vector<std::string> lowered;
  lowered.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    char name[64];
    // The stem cycles with every file and the extension with every five files: i = 7 gives
    // stems[2] and exts[1], "notes_00007.Jpg".
    std::snprintf(name, sizeof name, "%s_%05d%s", stems[i % 5], i, exts[(i / 5) % 5]);
    std::ofstream(folder + "/" + name) << i;
    // Each name is looked up on drive T in lower case, so most of them differ from the spelling of
    // the file on disk.
    lowered.push_back("T:\\" + platform::lowerAZ(name));
  }

  platform::DriveTable drives;
  // Drive letter T maps to the new folder, so "T:\name" paths land inside it.
  drives.map('T', folder);

  platform::FileSystem resolver(drives);
  auto start = std::chrono::steady_clock::now();
  int found = 0;
  std::string posix;
  for (const auto& name : lowered) {
    // Counts the names that resolve to kOk; the output string is reused for every call.
    found += resolver.resolve(name, posix) == platform::kOk ? 1 : 0;
  }
  const double resolveMs = msSince(start);
  // Read right after the first pass, so it counts the folder scans that pass needed.
  const std::size_t scans = resolver.folderScans();

  // A second pass with the same resolver and the same names, timed apart from the first.
  start = std::chrono::steady_clock::now();
  for (const auto& name : lowered) {
    resolver.resolve(name, posix);
  }
  const double againMs = msSince(start);

  // The listing goes through a FileSystem of its own rather than through the resolver.
  platform::FileSystem lister(drives);
  std::vector<platform::FileEntry> entries;
  const platform::AttrFilter all{platform::kAttrReadOnly | platform::kAttrHidden |
                                     platform::kAttrSystem | platform::kAttrArchive,
                                 true};
  start = std::chrono::steady_clock::now();
  lister.listEntries("T:\\", "*.*", all, entries);
  const double listMs = msSince(start);

  // What a user would otherwise run on the same folder.
  const std::string ls = "ls -l '" + folder + "' > /dev/null";
  start = std::chrono::steady_clock::now();
  // std::system returns the shell's status, and this time is printed only when that status is 0.
  const int lsStatus = std::system(ls.c_str());
  const double lsMs = msSince(start);

  std::printf("folder of %d mixed-case files: %s\n", count, folder.c_str());
  std::printf("resolve %d lower-cased names: %.1f ms (%d found, %zu folder scan%s)\n", count,
              resolveMs, found, scans, scans == 1 ? "" : "s");
  std::printf("resolve them again (folder unchanged): %.1f ms\n", againMs);
  std::printf("list the folder once (%zu entries, attributes read): %.1f ms\n", entries.size(),
              listMs);
  if (lsStatus == 0) {
    std::printf("ls -l of the same folder: %.1f ms\n", lsMs);
  }

  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  // The folder is removed first, with any error left in `ec`; the exit status is 0 only when every
  // name resolved and the listing held exactly `count` entries.
  return found == count && entries.size() == static_cast<std::size_t>(count) ? 0 : 1;
}
