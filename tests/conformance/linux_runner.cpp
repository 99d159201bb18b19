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
using platform::Path;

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
    if (fs_.getFileAttributes(Path::onDisk(path), attrs) == platform::kOk) {
      return platform::kFileExists;
    }
    std::unique_ptr<FileSystem::Writer> writer;
    std::uint32_t code = fs_.openWriter(Path::typed(path), writer);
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
  // A name a listing gave, in a folder the table typed.
  std::uint32_t readFile(const std::string& path, std::string& bytes) override {
    const std::size_t cut = path.rfind('\\');
    const std::string name = path.substr(cut + 1);
    return fs_.readFile(Path::onDisk(typedFolder(path.substr(0, cut)) + "\\" + name), bytes, 256);
  }
  std::uint32_t copy(const std::string& from, const std::string& to, bool failIfExists) override {
    return fs_.copyFile(
        Path::onDisk(from), Path::newName(to),
        {.ifExists = failIfExists ? platform::IfExists::Fail : platform::IfExists::Replace,
         .source = platform::Expect::AnyEntry});
  }
  std::uint32_t move(const std::string& from, const std::string& to) override {
    return fs_.moveFile(Path::onDisk(from), Path::typed(to),
                        {.source = platform::Expect::AnyEntry});
  }
  std::uint32_t remove(const std::string& path) override {
    return fs_.deleteFile(Path::onDisk(path),
                          {.what = platform::Expect::AnyEntry, .onlyIfCopied = nullptr});
  }
  std::uint32_t setAttributes(const std::string& path, std::uint32_t attributes) override {
    return fs_.setFileAttributes(Path::onDisk(path), attributes,
                                 {.what = platform::Expect::AnyEntry});
  }
  std::uint32_t getAttributes(const std::string& path, std::uint32_t& attributes) override {
    return fs_.getFileAttributes(Path::onDisk(path), attributes);
  }
  std::uint32_t createDirectory(const std::string& path) override {
    return fs_.createDirectory(Path::typed(path));
  }
  std::uint32_t removeDirectory(const std::string& path) override {
    return fs_.removeDirectory(Path::onDisk(path));
  }
  std::uint32_t setCurrentDirectory(const std::string& path) override {
    return fs_.setCurrentDirectory(Path::typed(path));
  }
  std::string currentDirectory() override { return fs_.currentDirectory(); }
  std::uint32_t find(const std::string& directory, const std::string& mask,
                     std::vector<conformance::Entry>& out) override {
    const std::string folder = typedFolder(directory);
    std::vector<platform::FileEntry> entries;
    const platform::AttrFilter all{platform::kAttrReadOnly | platform::kAttrHidden |
                                       platform::kAttrSystem | platform::kAttrDirectory |
                                       platform::kAttrArchive,
                                   true};
    const std::uint32_t code =
        fs_.listEntries(Path::onDisk(folder), mask, all, entries, FileSystem::Listed::Attributes);
    for (const platform::FileEntry& e : entries) {
      out.push_back({e.name, e.attributes});
    }
    return code;
  }

 private:
  // The table's folders are typed: the folder a typed path leads to, as the
  // disk spells it (the path as given when it leads nowhere).
  std::string typedFolder(const std::string& directory) {
    std::string resolved;
    return fs_.resolve(Path::typed(directory), resolved) == platform::kOk ? fs_.toWindows(resolved)
                                                                          : directory;
  }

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
