// A fresh folder under the system's temporary folder (or under `base`),
// removed with everything in it when the object goes, and the reads and
// writes tests make in it by relative path.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fmtest {

class TempTree {
 public:
  explicit TempTree(const std::string& prefix = "fm-test",
                    const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed under " + base.string());
    root_ = pattern;
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(std::string_view rel = {}) const {
    return rel.empty() ? root_ : root_ + "/" + std::string(rel);
  }

  // A file of `bytes`, its folders made first.
  void createFile(std::string_view rel, std::string_view bytes = {}, mode_t mode = 0644) const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    std::ofstream(path(rel), std::ios::binary) << bytes;
    chmod(path(rel).c_str(), mode);
  }
  void createDir(std::string_view rel) const { std::filesystem::create_directories(path(rel)); }
  // Each of `rels`: a folder when it ends in '/', else a file holding "x".
  void create(std::initializer_list<std::string_view> rels) const {
    for (std::string_view rel : rels) {
      if (rel.ends_with('/'))
        createDir(rel);
      else
        createFile(rel, "x");
    }
  }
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
  // Every name in a folder, sorted: to see that nothing was left beside a file.
  std::vector<std::string> names(std::string_view rel = {}) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path(rel)))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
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
  std::string root_;
};

}  // namespace fmtest
