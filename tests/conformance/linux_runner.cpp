// The conformance table on our file layer, and the comparison of two runs.
//   conformance_linux run TABLE OUTPUT D_ROOT E_ROOT
//     runs the table with drives D: and E: mapped to those folders;
//   conformance_linux compare OURS THEIRS DIFFERENCES
//     compares two outputs field by field (compare.cpp).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>

#include "compare.h"
#include "platform/filesystem.h"
#include "table_runner.h"

namespace {

using platform::FileSystem;

// The table's paths are typed, as a program gives them to the Win32 API: the
// calls that take typed names are told so; the others take names as the disk
// spells them, which is this layer's rule for names that come from the disk.
// The steps that stand for another program (a file made under an exact name, a hard link) use
// the system's calls on the folders the drives map to: the layer has no call for them.
class Ours : public conformance::Backend {
 public:
  Ours(FileSystem& fs, std::map<char, std::string> roots) : fs_(fs), roots_(std::move(roots)) {}
  std::uint32_t createFile(const std::string& path, const std::string& bytes) override {
    std::uint32_t attrs = 0;
    if (fs_.getFileAttributes(path, attrs) == platform::kOk) {
      return platform::kFileExists;
    }
    std::unique_ptr<FileSystem::Writer> writer;
    std::uint32_t code = fs_.openWriter(path, writer, platform::Names::Typed);
    if (code == 0) {
      code = writer->write(bytes);
    }
    return code == 0 ? writer->commit() : code;
  }
  std::uint32_t createRawFile(const std::string& path, const std::string& bytes) override {
    const int fd = ::open(posix(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      return errno == EEXIST ? std::uint32_t{platform::kFileExists} : systemCode();
    }
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return ::close(fd) == 0 && written ? 0u : std::uint32_t{platform::kAccessDenied};
  }
  std::uint32_t link(const std::string& from, const std::string& to) override {
    return ::link(posix(from).c_str(), posix(to).c_str()) == 0 ? 0 : systemCode();
  }
  std::uint32_t readFile(const std::string& path, std::string& bytes) override {
    return fs_.readFile(path, bytes, 256);
  }
  std::uint32_t copy(const std::string& from, const std::string& to, bool failIfExists) override {
    return fs_.copyFile(from, to, failIfExists);
  }
  std::uint32_t move(const std::string& from, const std::string& to) override {
    return fs_.moveFile(from, to, platform::Known::Anything, platform::Names::Typed);
  }
  std::uint32_t remove(const std::string& path) override { return fs_.deleteFile(path); }
  std::uint32_t setAttributes(const std::string& path, std::uint32_t attributes) override {
    return fs_.setFileAttributes(path, attributes);
  }
  std::uint32_t getAttributes(const std::string& path, std::uint32_t& attributes) override {
    return fs_.getFileAttributes(path, attributes);
  }
  std::uint32_t createDirectory(const std::string& path) override {
    return fs_.createDirectory(path, platform::Names::Typed);
  }
  std::uint32_t removeDirectory(const std::string& path) override {
    return fs_.removeDirectory(path);
  }
  std::uint32_t setCurrentDirectory(const std::string& path) override {
    return fs_.setCurrentDirectory(path, platform::Names::Typed);
  }
  std::string currentDirectory() override { return fs_.currentDirectory(); }
  std::uint32_t find(const std::string& directory, const std::string& mask,
                     std::vector<conformance::Entry>& out) override {
    // The table's folders are typed: listed where a typed path leads.
    std::string folder(directory);
    std::string resolved;
    if (fs_.resolve(directory, resolved, platform::Names::Typed) == platform::kOk) {
      folder = fs_.toWindows(resolved);
    }
    std::vector<platform::FileEntry> entries;
    const platform::AttrFilter all{platform::kAttrReadOnly | platform::kAttrHidden |
                                       platform::kAttrSystem | platform::kAttrDirectory |
                                       platform::kAttrArchive,
                                   true};
    const std::uint32_t code = fs_.listEntries(folder, mask, all, entries);
    for (const platform::FileEntry& e : entries) {
      out.push_back({e.name, e.attributes});
    }
    return code;
  }

 private:
  static std::uint32_t systemCode() {
    return errno == EEXIST   ? platform::kAlreadyExists
           : errno == ENOENT ? platform::kFileNotFound
                             : platform::kAccessDenied;
  }
  // "D:\a\b" on the folder D: maps to: D_ROOT/a/b.
  std::string posix(const std::string& path) const {
    std::string out = roots_.at(path[0]) + "/" + path.substr(3);
    for (char& c : out) {
      c = c == '\\' ? '/' : c;
    }
    return out;
  }

  FileSystem& fs_;
  std::map<char, std::string> roots_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "compare" && argc == 5) {
    return conformance::compare(argv[2], argv[3], argv[4]);
  }
  if (mode != "run" || argc != 6) {
    std::fprintf(stderr,
                 "usage: conformance_linux run TABLE OUTPUT D_ROOT E_ROOT\n"
                 "       conformance_linux compare OURS THEIRS DIFFERENCES\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 2;
  }
  platform::DriveTable drives;
  drives.map('D', argv[4]);
  drives.map('E', argv[5]);
  FileSystem fs(std::move(drives));
  Ours backend(fs, {{'D', argv[4]}, {'E', argv[5]}});
  const bool ok = conformance::Runner(backend, out).run(argv[2]);
  std::fclose(out);
  return ok ? 0 : 1;
}
