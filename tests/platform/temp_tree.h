// A temporary folder tree for the file-layer tests, and a file system whose
// drive T: is that tree (and N: a drive that is not ready).
#pragma once

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/failing_system.h"
#include "platform/filesystem.h"
#include "tests/support/temp_dir.h"

namespace fmtest {

class TempTree {
 public:
  explicit TempTree(const std::string& base = defaultBase())
      : dir_("fm-platform", base), root_(dir_.path().string()) {}

  static std::string defaultBase() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }

  const std::string& root() const { return root_; }
  std::string path(std::string_view rel) const {
    return rel.empty() ? root_ : root_ + "/" + std::string(rel);
  }

  void createFile(std::string_view rel, std::string_view bytes, mode_t mode = 0644) const {
    std::ofstream(path(rel), std::ios::binary) << bytes;
    chmod(path(rel).c_str(), mode);
  }
  void createDir(std::string_view rel) const { std::filesystem::create_directories(path(rel)); }
  void setDosAttrib(std::string_view rel, std::string_view blob) const {
    setxattr(path(rel).c_str(), "user.DOSATTRIB", blob.data(), blob.size(), 0);
  }
  std::string dosAttrib(std::string_view rel) const {
    char buf[256];
    const ssize_t n = getxattr(path(rel).c_str(), "user.DOSATTRIB", buf, sizeof buf);
    return n < 0 ? "<none>" : std::string(buf, static_cast<std::size_t>(n));
  }

  bool exists(std::string_view rel) const {
    struct stat st {};
    return lstat(path(rel).c_str(), &st) == 0;
  }
  std::string read(std::string_view rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  mode_t mode(std::string_view rel) const {
    struct stat st {};
    lstat(path(rel).c_str(), &st);
    return st.st_mode & 07777;
  }

  // Every entry below the root with its content (files) and mode: what a
  // failed call must leave exactly as it was.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_)) {
      const std::string rel = e.path().string().substr(root_.size() + 1);
      out[rel] = std::to_string(mode(rel)) + ":" +
                 (e.is_directory() ? std::string("<dir>") : read(rel)) + ":" + dosAttrib(rel);
    }
    return out;
  }

 private:
  TempDir dir_;
  std::string root_;
};

inline platform::DriveTable tableFor(const TempTree& tree) {
  platform::DriveTable table;
  table.map('T', tree.root());
  table.setNotReady('N');
  return table;
}

// A tree mapped as T: with a file system over it, its current folder T:\,
// reaching files through a system whose chosen calls fail.
struct FsFixture {
  TempTree tree;
  platform::FailingSystem faults;
  platform::FileSystem fs{tableFor(tree), faults};
  FsFixture() { fs.setCurrentDirectory("T:\\"); }
};

}  // namespace fmtest
