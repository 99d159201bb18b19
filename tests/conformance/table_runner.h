// The conformance table's engine, shared by the runner on our file layer and
// the one on the Win32 API: it reads the table, calls one back end, and prints
// each step as "ID OP ARGS = CODE" followed by the state of the folders the
// step touched, so that two back ends can be compared field by field:
//   ID OP ARGS = CODE [DETAIL]    the call's result (DETAIL: getattr's
//                                 attributes, cd's folder, find's names)
//     FOLDER = CODE               a folder the step touched, listed with CODE
//     PATH [ATTRIBUTES]=CONTENT   one entry of it (a folder has no content)
// The dump at the end is one record "end dump" holding an entry line for
// everything below the drives. Names and contents are shown with a space as
// {sp} and a control character as {xHH}, so that every line splits on spaces.
// Portable C++ only: it is also built by the MinGW cross compiler.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace conformance {

struct Entry {
  std::string name;  // UTF-8
  std::uint32_t attributes = 0;
};

// What a back end offers: the platform's calls, with its own error codes (0 = success).
class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::uint32_t createFile(const std::string& path, const std::string& bytes) = 0;
  // A file made under exactly that name, as another program makes it, outside the rules for
  // typed names (Win32: the \\?\ prefix).
  virtual std::uint32_t createRawFile(const std::string& path, const std::string& bytes) = 0;
  // A second name `to` for the file `from` (a hard link).
  virtual std::uint32_t link(const std::string& from, const std::string& to) = 0;
  virtual std::uint32_t readFile(const std::string& path, std::string& bytes) = 0;
  virtual std::uint32_t copy(const std::string& from, const std::string& to, bool failIfExists) = 0;
  virtual std::uint32_t move(const std::string& from, const std::string& to) = 0;
  virtual std::uint32_t remove(const std::string& path) = 0;
  virtual std::uint32_t setAttributes(const std::string& path, std::uint32_t attributes) = 0;
  virtual std::uint32_t getAttributes(const std::string& path, std::uint32_t& attributes) = 0;
  virtual std::uint32_t createDirectory(const std::string& path) = 0;
  virtual std::uint32_t removeDirectory(const std::string& path) = 0;
  virtual std::uint32_t setCurrentDirectory(const std::string& path) = 0;
  virtual std::string currentDirectory() = 0;
  // Every entry of `directory` matching `mask` ("." and ".." left out).
  virtual std::uint32_t find(const std::string& directory, const std::string& mask,
                             std::vector<Entry>& out) = 0;
};

// The code a search that matches nothing fails with.
constexpr std::uint32_t kNoMatch = 2;

constexpr std::uint32_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kDirectory = 0x10,
                        kArchive = 0x20, kNormal = 0x80;

// "RHSDA" letters in that order, "N" for normal, any other bit in hex.
inline std::string attributeText(std::uint32_t a) {
  std::string s;
  const std::pair<std::uint32_t, char> letters[] = {{kReadOnly, 'R'}, {kHidden, 'H'},
                                                    {kSystem, 'S'},   {kDirectory, 'D'},
                                                    {kArchive, 'A'},  {kNormal, 'N'}};
  for (const auto& [bit, letter] : letters) {
    if ((a & bit) != 0) {
      s += letter;
      a &= ~bit;
    }
  }
  if (a != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "+%x", static_cast<unsigned>(a));
    s += buf;
  }
  return s;
}

inline std::uint32_t parseAttributes(const std::string& letters) {
  std::uint32_t a = 0;
  for (char c : letters) {
    a |= c == 'R'   ? kReadOnly
         : c == 'H' ? kHidden
         : c == 'S' ? kSystem
         : c == 'A' ? kArchive
         : c == 'N' ? kNormal
                    : 0;
  }
  return a;
}

// "{x*N}" in a table argument stands for N times the character x, "{sp}" for a space.
inline std::string expand(const std::string& arg) {
  std::string out;
  for (std::size_t i = 0; i < arg.size();) {
    const std::size_t close = arg.find('}', i);
    if (arg.compare(i, 4, "{sp}") == 0) {
      out += ' ';
      i += 4;
    } else if (arg[i] == '{' && close != std::string::npos && close >= i + 4 && arg[i + 2] == '*') {
      out.append(std::stoul(arg.substr(i + 3, close - i - 3)), arg[i + 1]);
      i = close + 1;
    } else {
      out += arg[i++];
    }
  }
  return out;
}

// A name or a text as the outputs show it (see the top of this file).
inline std::string shown(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ') {
      out += "{sp}";
    } else if (byte < 0x20 || byte == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "{x%02x}", byte);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// The folder holding a path's last name; a trailing backslash ends no name.
inline std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('\\', path.size() > 3 ? path.size() - 2 : std::string::npos);
  if (slash == std::string::npos) {
    return path;
  }
  return slash == 2 ? path.substr(0, 3) : path.substr(0, slash);
}

inline std::string join(const std::string& dir, const std::string& name) {
  return dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

class Runner {
 public:
  Runner(Backend& backend, std::FILE* out) : b_(backend), out_(out) {}

  // Runs every step of the table; false when the table itself is malformed.
  bool run(const std::string& tablePath) {
    std::ifstream in(tablePath, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", tablePath.c_str());
      return false;
    }
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string word; words >> word;) {
        w.push_back(word);
      }
      if (w.empty() || w[0][0] == '#') {
        continue;
      }
      if (w.size() < 2 || !step(w)) {
        std::fprintf(stderr, "bad table line: %s\n", line.c_str());
        return false;
      }
    }
    return true;
  }

 private:
  bool step(const std::vector<std::string>& w) {
    const std::string& op = w[1];
    std::vector<std::string> a;
    for (std::size_t i = 2; i < w.size(); ++i) {
      a.push_back(expand(w[i]));
    }
    auto need = [&](std::size_t n) { return a.size() == n; };
    std::uint32_t code = 0;
    std::string detail;
    std::vector<std::string> folders;  // folders whose state follows
    if ((op == "file" || op == "rawfile") && need(2)) {
      code = op == "file" ? b_.createFile(a[0], a[1]) : b_.createRawFile(a[0], a[1]);
      folders = {parentOf(a[0])};
    } else if (op == "link" && need(2)) {
      code = b_.link(a[0], a[1]);
      folders = {parentOf(a[0]), parentOf(a[1])};
    } else if (op == "copy" && need(3)) {
      code = b_.copy(a[0], a[1], a[2] == "1");
      folders = {parentOf(a[0]), parentOf(a[1])};
    } else if (op == "move" && need(2)) {
      code = b_.move(a[0], a[1]);
      folders = {parentOf(a[0]), parentOf(a[1])};
    } else if (op == "del" && need(1)) {
      code = b_.remove(a[0]);
      folders = {parentOf(a[0])};
    } else if (op == "setattr" && need(2)) {
      code = b_.setAttributes(a[0], parseAttributes(a[1]));
      folders = {parentOf(a[0])};
    } else if (op == "getattr" && need(1)) {
      std::uint32_t attrs = 0;
      code = b_.getAttributes(a[0], attrs);
      detail = code == 0 ? " [" + attributeText(attrs) + "]" : "";
    } else if (op == "mkdir" && need(1)) {
      code = b_.createDirectory(a[0]);
      folders = {parentOf(a[0])};
    } else if (op == "rmdir" && need(1)) {
      code = b_.removeDirectory(a[0]);
      folders = {parentOf(a[0])};
    } else if (op == "cd" && need(1)) {
      code = b_.setCurrentDirectory(a[0]);
      detail = " now " + shown(b_.currentDirectory());
    } else if (op == "find" && need(1)) {
      std::vector<Entry> found;
      code = b_.find(parentOf(a[0]), a[0].substr(a[0].rfind('\\') + 1), found);
      for (const Entry& e : found) {
        detail += " " + shown(e.name);
      }
    } else if (op == "dump") {
      std::fprintf(out_, "%s dump\n", w[0].c_str());
      for (const std::string& root : a) {
        dump(root);
      }
      return true;
    } else {
      return false;
    }
    std::fprintf(out_, "%s %s", w[0].c_str(), op.c_str());
    for (const std::string& arg : w) {
      if (&arg != &w[0] && &arg != &w[1]) {
        std::fprintf(out_, " %s", arg.c_str());
      }
    }
    std::fprintf(out_, " = %u%s\n", static_cast<unsigned>(code), detail.c_str());
    std::set<std::string> once;
    for (const std::string& dir : folders) {
      if (once.insert(dir).second) {
        state(dir);
      }
    }
    return true;
  }

  std::vector<Entry> sorted(const std::string& dir, std::uint32_t& code) {
    std::vector<Entry> entries;
    code = b_.find(dir, "*", entries);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& x, const Entry& y) { return x.name < y.name; });
    return entries;
  }

  // One folder's listing code, then its entries in byte order. The archive flag (and so
  // "normal") is left out here: the attribute steps and the dump show it, once per file,
  // rather than in every state of the folder holding it.
  void state(const std::string& dir) {
    std::uint32_t code = 0;
    const std::vector<Entry> entries = sorted(dir, code);
    std::fprintf(out_, "  %s = %u\n", shown(dir).c_str(),
                 static_cast<unsigned>(code == kNoMatch ? 0 : code));
    for (const Entry& e : entries) {
      entry(join(dir, e.name), e, e.attributes & ~(kArchive | kNormal));
    }
  }

  void entry(const std::string& path, const Entry& e, std::uint32_t attributes) {
    std::fprintf(out_, "  %s [%s]%s\n", shown(path).c_str(), attributeText(attributes).c_str(),
                 content(path, e).c_str());
  }

  std::string content(const std::string& path, const Entry& e) {
    if ((e.attributes & kDirectory) != 0) {
      return "";
    }
    std::string bytes;
    const std::uint32_t code = b_.readFile(path, bytes);
    return code == 0 ? "=" + shown(bytes) : "=error" + std::to_string(code);
  }

  // Every entry below a folder, one line each, with all its attributes.
  void dump(const std::string& dir) {
    std::uint32_t code = 0;
    for (const Entry& e : sorted(dir, code)) {
      const std::string path = join(dir, e.name);
      entry(path, e, e.attributes);
      if ((e.attributes & kDirectory) != 0) {
        dump(path);
      }
    }
  }

  Backend& b_;
  std::FILE* out_;
};

}  // namespace conformance
