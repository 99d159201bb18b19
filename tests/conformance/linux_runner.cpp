// The conformance table on our file layer, and the comparison of two runs.
//   conformance_linux run TABLE OUTPUT D_ROOT E_ROOT
//     runs the table with drives D: and E: mapped to those folders;
//   conformance_linux compare OURS THEIRS DIFFERENCES
//     compares two outputs record by record (a step with its state lines, or
//     one line of a dump, keyed by its first word). A record named in
//     DIFFERENCES must differ, any other must be equal.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "platform/filesystem.h"
#include "table_runner.h"

namespace {

using platform::FileSystem;
using platform::Path;

// The table's paths are typed, as a program gives them to the Win32 API: the
// calls that take typed names are told so; the others take names as the disk
// spells them, which is this layer's rule for names that come from the disk.
class Ours : public conformance::Backend {
 public:
  explicit Ours(FileSystem& fs) : fs_(fs) {}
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
  std::uint32_t readFile(const std::string& path, std::string& bytes) override {
    return fs_.readFile(Path::onDisk(path), bytes, 256);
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
    std::vector<platform::FileEntry> entries;
    const platform::AttrFilter all{platform::kAttrReadOnly | platform::kAttrHidden |
                                       platform::kAttrSystem | platform::kAttrDirectory |
                                       platform::kAttrArchive,
                                   true};
    const std::uint32_t code = fs_.listEntries(Path::onDisk(directory), mask, all, entries,
                                               FileSystem::Listed::Attributes);
    for (const platform::FileEntry& e : entries) {
      out.push_back({e.name, e.attributes});
    }
    return code;
  }

 private:
  FileSystem& fs_;
};

// Records of an output in order of appearance: key, then the record's lines.
using Records = std::vector<std::pair<std::string, std::string>>;

bool readRecords(const std::string& path, Records& records) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  ", 0) == 0 && !records.empty()) {
      records.back().second += "\n" + line;
    } else {
      records.emplace_back(line.substr(0, line.find(' ')), line);
    }
  }
  return true;
}

// DIFFERENCES: "KEY[,KEY...] CONDITION REASON..."; CONDITION is "always", or
// "root" for a difference that shows only when the runs are made as root.
bool readDifferences(const std::string& path, std::map<std::string, std::string>& expected) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string key;
    std::string condition;
    if (!(words >> key) || key[0] == '#') {
      continue;
    }
    words >> condition;
    if (condition != "always" && condition != "root") {
      std::fprintf(stderr, "bad condition in: %s\n", line.c_str());
      return false;
    }
    if (condition == "always" || geteuid() == 0) {
      std::string reason;
      std::getline(words, reason);
      std::istringstream keys(key);
      for (std::string one; std::getline(keys, one, ',');) {
        expected[one] = reason;
      }
    }
  }
  return true;
}

int compare(const std::string& oursPath, const std::string& theirsPath,
            const std::string& differencesPath) {
  Records ours;
  Records theirs;
  std::map<std::string, std::string> expected;
  if (!readRecords(oursPath, ours) || !readRecords(theirsPath, theirs) ||
      !readDifferences(differencesPath, expected)) {
    return 2;
  }
  std::map<std::string, std::string> theirByKey(theirs.begin(), theirs.end());
  int failures = 0;
  int differing = 0;
  std::set<std::string> seen;
  auto report = [](const std::string& what, const std::string& a, const std::string& b) {
    std::printf("%s\n  ours:   %s\n  theirs: %s\n", what.c_str(), a.c_str(), b.c_str());
  };
  for (const auto& [key, text] : ours) {
    seen.insert(key);
    const auto it = theirByKey.find(key);
    const std::string other = it == theirByKey.end() ? "(missing)" : it->second;
    const auto why = expected.find(key);
    if (why == expected.end()) {
      if (text != other) {
        ++failures;
        report("UNEXPECTED DIFFERENCE in " + key, text, other);
      }
    } else if (text == other) {
      ++failures;
      report("EXPECTED DIFFERENCE NO LONGER SEEN in " + key, text, other);
    } else {
      ++differing;
      report("expected difference in " + key + ":" + why->second, text, other);
    }
  }
  for (const auto& [key, text] : theirs) {
    if (seen.count(key) != 0) {
      continue;
    }
    const auto why = expected.find(key);
    if (why == expected.end()) {
      ++failures;
      report("UNEXPECTED DIFFERENCE in " + key, "(missing)", text);
    } else {
      ++differing;
      report("expected difference in " + key + ":" + why->second, "(missing)", text);
    }
  }
  std::printf("%zu records, %d expected differences, %d failures\n", ours.size(), differing,
              failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "compare" && argc == 5) {
    return compare(argv[2], argv[3], argv[4]);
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
  Ours backend(fs);
  const bool ok = conformance::Runner(backend, out).run(argv[2]);
  std::fclose(out);
  return ok ? 0 : 1;
}
