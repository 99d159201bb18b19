/*
 * Runs a line-by-line test script against the headless window, where each line's first word picks
 * a Driver method from the verb table. Fixture verbs build drives, folders, files, special entries
 * and planned faults, either through the file layer or straight into the host folder beneath it.
 * Action verbs reach the window through rig_.user, and only when the target control is reachable;
 * otherwise they print a "refused" line. Every printed line is kept in lastOutput_ until the next
 * non-check verb, so the expect-* checks can search it, with nextFrom_ marking where ordered
 * checks resume. A failed check sets failed_ and the script goes on, while a script error ends the
 * run.
 */
#include "tools/scenario/driver.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "media/backend.h"
#include "platform/text.h"
#include "tools/scenario/dump.h"

namespace scenario {
namespace {

// Cap on the bytes expect-content reads back: 1 << 30, that is 1 GiB.
constexpr std::size_t kMaxRead = std::size_t{1} << 30;

// Accepts only a whole-string integer. "12" gives 12, while "12x" (used is 2, size 3), an empty
// word and out-of-range values all become a ScriptError.
int parseInt(const std::string& text) {
  try {
    std::size_t used = 0;
    const int v = std::stoi(text, &used);
    if (used == text.size())
      return v;
  } catch (const std::exception&) {
  }
  throw ScriptError("not a number: " + text);
}

char driveLetter(const std::string& text) {
  // Exactly one letter is allowed. The byte goes to isalpha as unsigned char, because a negative
  // char there is undefined behavior.
  if (text.size() != 1 || std::isalpha(static_cast<unsigned char>(text[0])) == 0) {
    throw ScriptError("not a drive letter: " + text);
  }
  return platform::upperAZ(text[0]);
}

// The attribute letters of scripts, in the order they are written.
constexpr std::pair<char, std::uint32_t> kAttrLetters[] = {
    {'r', platform::kAttrReadOnly},
    {'h', platform::kAttrHidden},
    {'s', platform::kAttrSystem},
    {'a', platform::kAttrArchive},
};

// Linear search over the four pairs. It returns a pointer into the table so that nullptr can mean
// "no attribute letter".
const std::uint32_t* attrOfLetter(char c) {
  for (const auto& [letter, attr] : kAttrLetters) {
    if (letter == c)
      return &attr;
  }
  return nullptr;
}

// "rh" and "-" count as attribute words, but the empty word does not, since all_of is true on an
// empty range. This lets file and write tell a leading attribute word from a path.
bool isAttrWord(const std::string& word) {
  if (word == "-")
    return true;
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return attrOfLetter(c) != nullptr; });
}

// "rhsa" letters or "-" to attribute bits.
std::uint32_t parseAttrs(const std::string& word) {
  // Repeated letters just OR the same bit again, so "rr" gives the same bits as "r".
  if (word == "-")
    return platform::kAttrNormal;
  std::uint32_t attrs = 0;
  for (char c : word) {
    const std::uint32_t* attr = attrOfLetter(c);
    if (attr == nullptr)
      throw ScriptError("not an attribute word: " + word);
    attrs |= *attr;
  }
  return attrs;
}

// Letters always come out in table order, whatever order the script used, so "ar" read back prints
// as "ra". When none of the four bits is set the result is "-", and any other bits are dropped.
std::string attrsText(std::uint32_t attrs) {
  std::string out;
  for (const auto& [letter, attr] : kAttrLetters) {
    if ((attrs & attr) != 0)
      out += letter;
  }
  return out.empty() ? "-" : out;
}

// Shows bytes as a script writes them.
std::string encodeText(const std::string& bytes) {
  // CR and LF get names, and other control bytes and DEL become <xHH>, so byte 0x1B shows as
  // "<x1B>". All other bytes, including those above 0x7F, pass through unchanged. Iterating as
  // unsigned char keeps c >> 4 within 0..15. decodeText reads this form back.
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "<CR>";
    } else if (c == '\n') {
      out += "<LF>";
    } else if (c < 0x20 || c == 0x7F) {
      out += std::string("<x") + hex[c >> 4] + hex[c & 15] + ">";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Tells the tracer of every change of the progress bar.
class ProgressObserver : public vcl::ComponentObserver {
 public:
  explicit ProgressObserver(std::function<void(const vcl::TProgressBar&)> report)
      : report_(std::move(report)) {}
  // Only Position and Max changes are reported. The cast holds because start attaches this
  // observer to ProgressBar1 alone.
  void propertyChanged(vcl::TComponent& component, std::string_view property) override {
    if (property == "Position" || property == "Max") {
      report_(static_cast<vcl::TProgressBar&>(component));
    }
  }

 private:
  std::function<void(const vcl::TProgressBar&)> report_;
};

}  // namespace

// Splits on single spaces without merging runs, so "a  b" yields "a", then "", then "b". Once the
// text is used up it returns "".
std::string Args::next() {
  if (pos_ >= text_.size())
    return {};
  const std::size_t space = text_.find(' ', pos_);
  std::string word =
      text_.substr(pos_, space == std::string::npos ? std::string::npos : space - pos_);
  pos_ = space == std::string::npos ? text_.size() : space + 1;
  return word;
}

// Takes everything left, spaces included, and leaves nothing for later calls. This is why paths
// and texts that may hold spaces come last in a command.
std::string Args::rest() {
  std::string out = pos_ < text_.size() ? text_.substr(pos_) : std::string();
  pos_ = text_.size();
  return out;
}

// "<x" is decoded only when two hex digits and a closing ">" follow; otherwise the "<" is kept as
// a literal byte. So "a<x41>b" gives "aAb", while "<x4>" stays as written. The check i + 4 < size
// makes text[i + 4] safe to read.
std::string decodeText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 4, "<CR>") == 0) {
      out += '\r';
      i += 4;
    } else if (text.compare(i, 4, "<LF>") == 0) {
      out += '\n';
      i += 4;
    } else if (text.compare(i, 2, "<x") == 0 && i + 4 < text.size() && text[i + 4] == '>' &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0 &&
               std::isxdigit(static_cast<unsigned char>(text[i + 3])) != 0) {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 5;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Each verb maps to a method and a check flag. Check verbs keep the gathered output and nextFrom_,
// and they run with quiet_ set. answer, trace and wait are also flagged, so they can sit between
// an action and its checks without clearing the output.
Driver::Driver() {
  verbs_ = {
      {"drive", {&Driver::drive, false}},
      {"mkdir", {&Driver::mkdir, false}},
      {"remove", {&Driver::remove, false}},
      {"file", {&Driver::file, false}},
      {"write", {&Driver::write, false}},
      {"write-beside", {&Driver::writeBeside, false}},
      {"write-named", {&Driver::writeNamed, false}},
      {"fail", {&Driver::failNext, false}},
      {"special", {&Driver::special, false}},
      {"link", {&Driver::link, false}},
      {"hardlink", {&Driver::hardlink, false}},
      {"start", {&Driver::start, false}},
      {"click", {&Driver::click, false}},
      {"ctrlclick", {&Driver::ctrlclick, false}},
      {"key", {&Driver::key, false}},
      {"dblclick", {&Driver::dblclick, false}},
      {"open", {&Driver::open, false}},
      {"choose", {&Driver::choose, false}},
      {"menu", {&Driver::menu, false}},
      {"button", {&Driver::button, false}},
      {"resize", {&Driver::resize, false}},
      {"answer", {&Driver::answer, true}},
      {"trace", {&Driver::trace, true}},
      {"edit", {&Driver::edit, false}},
      {"selection", {&Driver::selection, false}},
      {"clipboard", {&Driver::clipboard, false}},
      {"wait", {&Driver::wait, true}},
      {"dump", {&Driver::dump, false}},
      {"menus", {&Driver::menus, false}},
      {"expect", {&Driver::expect, true}},
      {"expect-output", {&Driver::expectOutput, true}},
      {"expect-next", {&Driver::expectNext, true}},
      {"expect-next-line", {&Driver::expectNextLine, true}},
      {"expect-no-output", {&Driver::expectNoOutput, true}},
      {"expect-silent", {&Driver::expectSilent, true}},
      {"exists", {&Driver::exists, true}},
      {"missing", {&Driver::missing, true}},
      {"expect-attrs", {&Driver::expectAttrs, true}},
      {"expect-content", {&Driver::expectContent, true}},
      {"expect-kind", {&Driver::expectKind, true}},
  };
  // File-layer trace lines are printed only while tracing is on and no fixture or check verb has
  // set quiet_. This keeps the driver's own reads and writes out of the output.
  rig_.fs().setTracer([this](const std::string& line) {
    if (tracing_ && !quiet_)
      print("fs " + line);
  });
  // Dialog lines join the output that checks search. A problem reported by the scripted dialogs
  // counts as a failed check and does not stop the script.
  rig_.dialogs().onShown = [this](const std::string& line) { print(line); };
  rig_.dialogs().onProblem = [this](const std::string& problem) { fail("an answer", problem); };
}

Driver::~Driver() {
  // The window goes before its players' backend.
  rig_.close();
  backend_.reset();
}

// Every physical line is counted, blank and # lines included, so messages point at the script
// line. A trailing CR is dropped, so scripts with CRLF endings work too.
int Driver::run(std::istream& script) {
  std::string text;
  try {
    while (std::getline(script, text)) {
      ++line_;
      if (!text.empty() && text.back() == '\r')
        text.pop_back();
      if (text.empty() || text[0] == '#')
        continue;
      command_ = text;
      Args args(text);
      const std::string verb = args.next();
      const auto it = verbs_.find(verb);
      if (it == verbs_.end())
        throw ScriptError("unknown command: " + verb);
      // Any non-check verb starts a fresh output record, so checks only see what the latest action
      // and its followers printed.
      if (!it->second.check) {
        lastOutput_.clear();
        nextFrom_ = 0;
      }
      quiet_ = it->second.check;
      (this->*(it->second.verb))(args);
      quiet_ = false;
    }
    // Answers that no dialog consumed are a failure, reported on one line past the last.
    if (rig_.dialogs().queued() > 0) {
      ++line_;
      fail("no answer left", std::to_string(rig_.dialogs().queued()) + " answer(s) still queued");
    }
  } catch (const ScriptError& e) {
    // A script error stops everything with exit code 2, whatever checks did before it.
    std::cout << "line " << line_ << ": script error: " << e.what() << std::endl;
    return 2;
  } catch (const ScriptSkipped& e) {
    std::cout << "line " << line_ << ": skipped: " << e.what() << std::endl;
    // 77 is the status that test harnesses such as Automake's read as "skipped". A check that
    // already failed still wins with 1.
    return failed_ ? 1 : 77;
  }
  std::cout.flush();
  return failed_ ? 1 : 0;
}

// Lines go both to stdout and to lastOutput_, where expect-output and the other checks look for
// them.
void Driver::print(const std::string& line) {
  std::cout << line << '\n';
  lastOutput_.push_back(line);
}

// Only records the failure and reports it. The run continues, and run returns 1 at the end.
void Driver::fail(const std::string& expected, const std::string& found) {
  failed_ = true;
  std::cout << "FAILED line " << line_ << ": expected " << expected << ", found " << found << '\n';
}

// Guards every verb that needs the window: before start, they become a script error instead of
// touching an unmade form.
TForm1& Driver::form() {
  if (!rig_.made())
    throw ScriptError("the window is not started");
  return rig_.form();
}

void Driver::user(const std::function<void()>& event) {
  rig_.user(event);
}

// The whole command line is echoed, so a script can assert with expect-output that an action was
// not possible.
void Driver::refuse() {
  print("refused " + command_);
}

// --- Fixtures ---------------------------------------------------------------

std::string Driver::freshFolder(char letter) {
  // The counter is shared by all letters, so after C1 a fresh D folder is D2. Names therefore
  // never repeat within one run.
  const std::string folder = std::string(1, letter) + std::to_string(++folders_);
  tempRoot_.createDir(folder);
  return tempRoot_.path(folder);
}

// "drive D" maps a fresh folder, "notready" and "ready" toggle readiness (ready maps a fresh
// folder), "label" needs a known drive and takes the rest as the label, and "at" maps an existing
// host folder by its canonical path.
void Driver::drive(Args& a) {
  quiet_ = true;
  const char letter = driveLetter(a.next());
  const std::string what = a.next();
  platform::DriveTable& drives = rig_.fs().drives();
  if (what.empty()) {
    drives.map(letter, freshFolder(letter));
  } else if (what == "notready") {
    drives.setNotReady(letter);
  } else if (what == "ready") {
    drives.setReady(letter, freshFolder(letter));
  } else if (what == "label") {
    if (drives.find(letter) == nullptr)
      throw ScriptError("unknown drive");
    drives.setLabel(letter, a.rest());
  } else if (what == "at") {
    const std::string path = a.rest();
    if (!std::filesystem::is_directory(path))
      throw ScriptError("no such folder: " + path);
    drives.map(letter, std::filesystem::canonical(path).string());
  } else {
    throw ScriptError("unknown drive fixture: " + what);
  }
}

// Exactly that name, even beside one that differs only in letter case, as
// another program would make it.
void Driver::mkdir(Args& a) {
  quiet_ = true;
  const std::string path = a.rest();
  if (::mkdir(besideOnDisk(path).c_str(), 0777) != 0)
    throw ScriptError("cannot create " + path);
}

// Only the parent folder goes through the file layer's resolve, and the last name is then appended
// unchanged, so its letter case is kept and it need not exist. For example, "C:\a\b" resolves
// "C:\a\" and appends "/b". A path without a backslash, or one ending in it, is a script error.
std::string Driver::besideOnDisk(const std::string& path) {
  const std::size_t cut = path.rfind('\\');
  std::string folder;
  if (cut == std::string::npos || cut + 1 == path.size() ||
      rig_.fs().resolve(platform::Path::onDisk(path.substr(0, cut + 1)), folder) != platform::kOk) {
    throw ScriptError("no folder for " + path);
  }
  return folder + "/" + path.substr(cut + 1);
}

// Takes a file or folder away behind the window's back, whatever it holds.
void Driver::remove(Args& a) {
  quiet_ = true;
  const std::string path = a.rest();
  std::string posix;
  if (rig_.fs().resolve(platform::Path::onDisk(path), posix) != platform::kOk)
    throw ScriptError("no such file: " + path);
  std::error_code ec;
  // The error_code overload reports failure instead of throwing, so it can become a ScriptError.
  std::filesystem::remove_all(posix, ec);
  if (ec)
    throw ScriptError("cannot remove " + path);
}

// "file [ATTRS] PATH" makes an empty file. The first word is taken as attributes only when more
// words follow; otherwise it is rejoined to the path with one space.
void Driver::file(Args& a) {
  const std::string first = a.next();
  std::string path = first;
  std::string attrs;
  if (!a.done() && isAttrWord(first)) {
    attrs = first;
    path = a.rest();
  } else if (!a.done()) {
    path += " " + a.rest();
  }
  writeFile(path, {}, attrs);
}

void Driver::writeFile(const std::string& path, const std::string& bytes,
                       const std::string& attrs) {
  // Fixture writes stay out of the trace. The writer must write and then commit, and any failing
  // step, including setting attributes on any kind of entry, is a script error.
  quiet_ = true;
  std::unique_ptr<platform::FileSystem::Writer> writer;
  if (rig_.fs().openWriter(platform::Path::onDisk(path), writer) != platform::kOk ||
      writer->write(bytes) != platform::kOk || writer->commit() != platform::kOk) {
    throw ScriptError("cannot write " + path);
  }
  if (!attrs.empty() &&
      rig_.fs().setFileAttributes(platform::Path::onDisk(path), parseAttrs(attrs),
                                  {.what = platform::Expect::AnyEntry}) != platform::kOk)
    throw ScriptError("cannot set the attributes of " + path);
}

// "write [ATTRS] PATH TEXT", where TEXT is in the <CR>/<LF>/<xHH> form.
void Driver::write(Args& a) {
  std::string path = a.next();
  std::string attrs;
  if (isAttrWord(path)) {  // a path has a drive letter: never an attribute word
    attrs = path;
    path = a.next();
  }
  writeFile(path, decodeText(a.rest()), attrs);
}

void Driver::writeNamed(Args& a) {
  // The path is decoded too, so names holding control bytes can be written; there are no
  // attributes here.
  const std::string path = decodeText(a.next());
  writeFile(path, decodeText(a.rest()));
}

void Driver::failNext(Args& a) {
  quiet_ = true;
  static const std::pair<const char*, platform::FaultOp> ops[] = {
      {"read", platform::FaultOp::Read},     {"write", platform::FaultOp::Write},
      {"create", platform::FaultOp::Create}, {"rename", platform::FaultOp::Rename},
      {"delete", platform::FaultOp::Delete}, {"list", platform::FaultOp::List},
      {"status", platform::FaultOp::Status}, {"metadata", platform::FaultOp::Metadata},
  };
  // "fail OP N CODE" asks faults_ to fail the Nth operation of that kind with the given error
  // code.
  const std::string what = a.next();
  const auto op = std::find_if(std::begin(ops), std::end(ops),
                               [&](const auto& entry) { return what == entry.first; });
  if (op == std::end(ops))
    throw ScriptError("unknown operation: " + what);
  const int nth = std::stoi(a.next());
  try {
    faults_.failNth(op->second, nth, static_cast<platform::ErrorCode>(std::stoi(a.next())));
  } catch (const std::invalid_argument& e) {
    throw ScriptError(e.what());
  }
}

// Unlike write, this goes through besideOnDisk and a plain binary ofstream, so the file layer
// neither sees nor traces the write.
void Driver::writeBeside(Args& a) {
  quiet_ = true;
  const std::string path = a.next();
  const std::string bytes = decodeText(a.rest());
  // Past the file layer, as another program writes it.
  std::ofstream out(besideOnDisk(path), std::ios::binary);
  out << bytes;
  if (!out.flush())
    throw ScriptError("cannot write " + path);
}

// "special pipe|socket|device PATH" creates the host entry beside the resolved parent folder,
// using the exact name.
void Driver::special(Args& a) {
  quiet_ = true;
  const std::string kind = a.next();
  const std::string path = a.rest();
  const std::string posix = besideOnDisk(path);
  if (kind == "pipe") {
    if (mkfifo(posix.c_str(), 0644) != 0)
      throw ScriptError("cannot make the pipe " + path);
  } else if (kind == "socket") {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating zero. The temporary folder's depth is
    // outside the script's control, so an overlong path is a skip rather than an error.
    if (posix.size() >= sizeof addr.sun_path)
      throw ScriptSkipped("the temporary folder's path is too long for a socket");
    std::memcpy(addr.sun_path, posix.c_str(), posix.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding is what creates the socket file. Closing the descriptor leaves that file in place,
    // which is all the fixture needs.
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (!bound)
      throw ScriptError("cannot make the socket " + path);
  } else if (kind == "device") {
    if (mknod(posix.c_str(), S_IFCHR | 0644, makedev(1, 5)) != 0) {
      // Without the privilege to make device nodes the case is skipped; any other failure is a
      // script error.
      if (errno == EPERM)
        throw ScriptSkipped("making a device node needs root");
      throw ScriptError("cannot make the device " + path);
    }
  } else {
    throw ScriptError("special pipe|socket|device PATH");
  }
}

void Driver::link(Args& a) {
  quiet_ = true;
  const std::string path = a.next();
  const std::string target = a.rest();
  if (path.empty() || target.empty())
    throw ScriptError("link PATH TARGET");
  // The target is turned into its host path too, so the link stores an absolute host path, and
  // that target need not exist.
  if (symlink(besideOnDisk(target).c_str(), besideOnDisk(path).c_str()) != 0)
    throw ScriptError("cannot make the link " + path);
}

void Driver::hardlink(Args& a) {
  quiet_ = true;
  const std::string path = a.next();
  const std::string existing = a.rest();
  if (path.empty() || existing.empty())
    throw ScriptError("hardlink PATH EXISTING");
  // Unlike link, the existing entry must be present, or ::link fails and the command becomes a
  // script error.
  if (::link(besideOnDisk(existing).c_str(), besideOnDisk(path).c_str()) != 0)
    throw ScriptError("cannot make the hard link " + path);
}

void Driver::start(Args& a) {
  // Another start closes the window first: one file can hold a table of cases.
  if (rig_.made()) {
    // The observer is detached before the old form goes away, since the same observer object is
    // replaced below.
    rig_.form().ProgressBar1.removeObserver(progress_.get());
    rig_.close();
  }
  const std::string path = a.rest();
  quiet_ = true;
  // Entering the start folder runs quietly, so its file-layer calls add no trace lines.
  if (rig_.enter(path) != platform::kOk)
    throw ScriptError("cannot enter " + path);
  quiet_ = false;
  // The backend is made once and kept across starts; when it is not ready the window gets null and
  // runs without media players.
  if (!backend_)
    backend_ = std::make_unique<media::Backend>(media::BackendOptions{.fakeSinks = true});
  TForm1& f = rig_.make(backend_->ready() ? backend_.get() : nullptr);
  f.SetTracer([this](const std::string& line) {
    if (tracing_)
      print(line);
  });
  // Prints lines such as "progress 100 40", with Max first and Position second.
  progress_ = std::make_unique<ProgressObserver>([this](const vcl::TProgressBar& bar) {
    if (tracing_)
      print("progress " + std::to_string(bar.Max()) + " " + std::to_string(bar.Position()));
  });
  f.ProgressBar1.addObserver(progress_.get());
  // StartUp runs after the tracer and observer are attached, so startup activity is traced too.
  f.StartUp();
}

// --- User actions -----------------------------------------------------------

bool Driver::reachable(const vcl::TControl& control) {
  // The window must be open and the control showing. While Panel1 shows, controls inside it pass,
  // and any other control fails only when its whole rectangle lies within the panel's. Offsets are
  // summed up the parent chain to get form coordinates; for example, a 50x20 control at 10,10
  // under a panel at 0,0 sized 300x200 is covered and unreachable.
  TForm1& f = form();
  if (f.Closed() || !control.Showing())
    return false;
  if (!f.Panel1.Showing())
    return true;
  // Under the visible viewer panel, unless inside it.
  int left = 0, top = 0;
  const vcl::TControl* c = &control;
  for (; c != nullptr && c != &f; c = c->Parent()) {
    if (c == &f.Panel1)
      return true;
    left += c->Left();
    top += c->Top();
  }
  const vcl::TControl& p = f.Panel1;
  const bool inside = left >= p.Left() && top >= p.Top() &&
                      left + control.Width() <= p.Left() + p.Width() &&
                      top + control.Height() <= p.Top() + p.Height();
  return !inside;
}

int Driver::entry(const std::vector<std::string>& items, const std::string& name,
                  const std::string& list) {
  // The name must match exactly one entry; no match and duplicate names are both script errors.
  int found = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] != name)
      continue;
    if (found >= 0)
      throw ScriptError("several entries of " + list + " are named " + name);
    found = static_cast<int>(i);
  }
  if (found < 0)
    throw ScriptError("no entry of " + list + " is named " + name);
  return found;
}

namespace {
std::vector<std::string> texts(const vcl::TListBox& list) {
  std::vector<std::string> out;
  out.reserve(list.Items().size());
  for (const auto& item : list.Items())
    out.push_back(item.text);
  return out;
}
}  // namespace

// Gives file lists, directory lists and ListBox1 one shape, leaving unsupported actions empty. An
// unknown name returns an empty NamedList whose actions are all empty, and callers reject it by
// testing the action they need.
Driver::NamedList Driver::namedList(const std::string& name) {
  TForm1& f = form();
  for (vcl::TFileListBox* files : {&f.file1, &f.file2, &f.file3}) {
    if (files->Name() != name)
      continue;
    return {.control = files,
            .items = files->Items().toVector(),
            .click = [files](int i) { files->userClick(i); },
            .ctrlClick = [files](int i) { files->userCtrlClick(i); },
            .dblclick = [files] { files->userDblClick(); },
            .key = [files](int delta) { files->userKey(delta); }};
  }
  for (vcl::TDirectoryListBox* dirs : {&f.dir1, &f.dir2}) {
    if (dirs->Name() != name)
      continue;
    return {.control = dirs,
            .items = dirs->Items(),
            .click = [dirs](int i) { dirs->userClick(i); },
            .open = [dirs](int i) { dirs->userOpen(i); }};
  }
  if (name == "ListBox1") {
    vcl::TListBox* box = &f.ListBox1;
    return {.control = box,
            .items = texts(*box),
            .click = [box](int i) { box->userClick(i); },
            .dblclick = [box] { box->userDblClick(); },
            .key = [box](int delta) { box->userKey(delta); }};
  }
  return {};
}

// The order is fixed: a missing action is a script error, an unreachable list is refused, and only
// then is the entry name checked. So an unreachable list refuses even when the name is wrong.
std::optional<Driver::Entry> Driver::reachEntry(Args& a, EntryAct NamedList::*act,
                                                const std::string& noSuchList) {
  const std::string list = a.next();
  const std::string name = a.rest();
  NamedList l = namedList(list);
  if (!(l.*act))
    throw ScriptError(noSuchList + list);
  if (!reachable(*l.control)) {
    refuse();
    return std::nullopt;
  }
  const int i = entry(l.items, name, list);
  return Entry{std::move(l), i};
}

void Driver::click(Args& a) {
  if (const auto e = reachEntry(a, &NamedList::click, "not a list: "))
    user([&] { e->list.click(e->index); });
}

void Driver::ctrlclick(Args& a) {
  if (const auto e = reachEntry(a, &NamedList::ctrlClick, "not a file list: "))
    user([&] { e->list.ctrlClick(e->index); });
}

// "key LIST down|up" sends a delta of +1 or -1 to the list's key handler.
void Driver::key(Args& a) {
  const std::string list = a.next();
  const std::string direction = a.rest();
  int delta = 0;
  if (direction == "down") {
    delta = 1;
  } else if (direction == "up") {
    delta = -1;
  } else {
    throw ScriptError("key down or key up");
  }
  const NamedList l = namedList(list);
  if (!l.key)
    throw ScriptError("not a list with keys: " + list);
  if (!reachable(*l.control))
    return refuse();
  user([&] { l.key(delta); });
}

// The entry name is optional; when given, the entry is clicked before the double click. file3
// takes no double click, although it has a handler.
void Driver::dblclick(Args& a) {
  const std::string list = a.next();
  const std::string name = a.rest();
  const NamedList l = namedList(list);
  if (!l.dblclick || list == "file3")
    throw ScriptError("no double click on " + list);
  if (!reachable(*l.control))
    return refuse();
  if (!name.empty()) {
    const int i = entry(l.items, name, list);
    user([&] { l.click(i); });
  }
  user([&] { l.dblclick(); });
}

void Driver::open(Args& a) {
  if (const auto e = reachEntry(a, &NamedList::open, "not a directory list: ")) {
    // The clicks of the double click come first.
    user([&] { e->list.click(e->index); });
    user([&] { e->list.open(e->index); });
  }
}

// A drive must already be mapped to be chosen. Filters are picked by their description text, which
// must be unique.
void Driver::choose(Args& a) {
  const std::string what = a.next();
  const std::string value = a.rest();
  TForm1& f = form();
  if (what == "drive1" || what == "drive2") {
    vcl::TDriveComboBox& combo = what == "drive1" ? f.drive1 : f.drive2;
    if (!reachable(combo))
      return refuse();
    const char letter = driveLetter(value);
    if (rig_.fs().drives().find(letter) == nullptr)
      throw ScriptError("unknown drive " + value);
    user([&] { combo.userSelect(letter); });
  } else if (what == "FilterComboBox1") {
    if (!reachable(f.FilterComboBox1))
      return refuse();
    const auto& entries = f.FilterComboBox1.Entries();
    std::vector<std::string> names;
    for (const auto& e : entries)
      names.push_back(e.description);
    const int i = entry(names, value, what);
    user([&] { f.FilterComboBox1.userSelect(i); });
  } else {
    throw ScriptError("nothing to choose in " + what);
  }
}

// Searches every popup menu depth first and keeps the last item found with the name. The item
// counts as reachable only through its menu's popup component, so a menu with no component, a
// separator or an unreachable component is refused.
void Driver::menu(Args& a) {
  const std::string name = a.rest();
  TForm1& f = form();
  vcl::TMenuItem* item = nullptr;
  vcl::TPopupMenu* owner = nullptr;
  std::function<void(vcl::TMenuItem&, vcl::TPopupMenu*)> find = [&](vcl::TMenuItem& m,
                                                                    vcl::TPopupMenu* menu) {
    for (vcl::TMenuItem* it : m.Items()) {
      if (it->Name() == name) {
        item = it;
        owner = menu;
      }
      find(*it, menu);
    }
  };
  for (vcl::TPopupMenu* m : f.Menus())
    find(m->Items(), m);
  if (item == nullptr)
    throw ScriptError("no menu item " + name);
  const vcl::TControl* carrier = owner->PopupComponent();
  if (item->IsSeparator() || carrier == nullptr || !reachable(*carrier))
    return refuse();
  user([&] { item->Click(); });
}

void Driver::button(Args& a) {
  const std::string name = a.rest();
  TForm1& f = form();
  // BitBtn1 and BitBtn2 are reached through their TButton base, so all three share userClick.
  vcl::TButton* b = name == "BitBtn1"   ? static_cast<vcl::TButton*>(&f.BitBtn1)
                    : name == "BitBtn2" ? static_cast<vcl::TButton*>(&f.BitBtn2)
                    : name == "Button1" ? &f.Button1
                                        : nullptr;
  if (b == nullptr)
    throw ScriptError("no button " + name);
  if (!reachable(*b))
    return refuse();
  user([&] { b->userClick(); });
}

// "resize WIDTH HEIGHT"; both must be whole integers, and a closed window refuses.
void Driver::resize(Args& a) {
  const int width = parseInt(a.next());
  const int height = parseInt(a.rest());
  TForm1& f = form();
  if (f.Closed())
    return refuse();
  user([&] { f.userResize(width, height); });
}

// Answers are queued in script order for the dialogs to consume; any left at the end fail the run.
void Driver::answer(Args& a) {
  const std::string kind = a.next();
  using A = vcl::ScriptedDialogs::Answer;
  if (kind == "yes") {
    rig_.dialogs().queue(A::Yes);
  } else if (kind == "no") {
    rig_.dialogs().queue(A::No);
  } else if (kind == "ok") {
    rig_.dialogs().queue(A::Ok);
  } else if (kind == "cancel") {
    rig_.dialogs().queue(A::Cancel);
  } else if (kind == "text") {
    rig_.dialogs().queue(A::Text, a.rest());
  } else if (kind == "save") {
    rig_.dialogs().queue(A::Save, a.rest());
  } else {
    throw ScriptError("unknown answer: " + kind);
  }
}

void Driver::trace(Args& a) {
  const std::string state = a.rest();
  if (state != "on" && state != "off")
    throw ScriptError("trace on or trace off");
  // Controls form tracer, fs tracer and progress lines alike; dialog lines print regardless.
  tracing_ = state == "on";
}

void Driver::edit(Args& a) {
  if (a.next() != "RichEdit1")
    throw ScriptError("edit RichEdit1 TEXT");
  const std::string text = decodeText(a.rest());
  vcl::TRichEdit& editor = form().RichEdit1;
  if (!reachable(editor))
    return refuse();
  // Replaces the editor's whole text, from 0 to its length, in one user edit.
  user([&] { editor.userReplace(0, editor.TextLength(), text); });
}

void Driver::selection(Args& a) {
  if (a.next() != "RichEdit1")
    throw ScriptError("selection RichEdit1 START LENGTH");
  const int start = parseInt(a.next());
  const int length = parseInt(a.rest());
  vcl::TRichEdit& editor = form().RichEdit1;
  if (!reachable(editor))
    return refuse();
  user([&] { editor.SetSelection(start, length); });
}

void Driver::clipboard(Args& a) {
  rig_.clipboard().setText(decodeText(a.rest()));
}

// "wait PLAYER MODE SECONDS" pumps the UI queue until the player's mode text equals MODE, for at
// most 60 seconds. A timeout is a failed check, not a script error.
void Driver::wait(Args& a) {
  const std::string name = a.next();
  const std::string mode = a.next();
  const std::string seconds = a.rest();
  double limit = 0;
  try {
    limit = std::stod(seconds);
  } catch (const std::exception&) {
    throw ScriptError("not a number of seconds: " + seconds);
  }
  if (limit <= 0 || limit > 60)
    throw ScriptError("wait between 0 and 60 seconds");
  TForm1& f = form();
  const vcl::TMediaPlayer* player = nullptr;
  for (const vcl::TMediaPlayer* p : {&f.mpw, &f.mpm, &f.mpavi, &f.MPcd, &f.mpmp3}) {
    if (p->Name() == name)
      player = p;
  }
  if (player == nullptr)
    throw ScriptError("no player " + name);
  if (!rig_.ui().pumpUntil([&] { return modeText(player->Mode()) == mode; },
                           std::chrono::duration<double>(limit)))
    fail(name + ".Mode = " + mode, name + ".Mode = " + modeText(player->Mode()));
}

// --- Output -----------------------------------------------------------------

void Driver::dump(Args&) {
  // Prints each "key = value" pair from dumpForm, in the order it returns them.
  for (const auto& [key, value] : dumpForm(form()))
    print(key + " = " + value);
}

void Driver::menus(Args&) {
  for (const auto& line : listMenus(form()))
    print(line);
}

// --- Checks -----------------------------------------------------------------

void Driver::expect(Args& a) {
  // Only the first dumped key with that name is compared, as exact text; an unknown property is a
  // script error.
  const std::string property = a.next();
  const std::string value = a.rest();
  for (const auto& [key, found] : dumpForm(form())) {
    if (key != property)
      continue;
    if (found != value)
      fail(property + " = " + value, property + " = " + found);
    return;
  }
  throw ScriptError("no property " + property);
}

// Searches all output since the last action. The first match sets nextFrom_, so expect-next
// continues after it.
void Driver::expectOutput(Args& a) {
  const std::string line = a.rest();
  for (std::size_t i = 0; i < lastOutput_.size(); ++i) {
    if (lastOutput_[i] == line) {
      nextFrom_ = i + 1;
      return;
    }
  }
  fail("the line \"" + line + "\"", lastOutput_.empty()
                                        ? std::string("no output")
                                        : std::to_string(lastOutput_.size()) + " other line(s)");
}

// Finds a later line, not necessarily adjacent, which lets checks assert the order of lines.
void Driver::expectNext(Args& a) {
  const std::string line = a.rest();
  for (std::size_t i = nextFrom_; i < lastOutput_.size(); ++i) {
    if (lastOutput_[i] == line) {
      nextFrom_ = i + 1;
      return;
    }
  }
  fail("the line \"" + line + "\" after the line found before", "it not there");
}

void Driver::expectNextLine(Args& a) {
  const std::string line = a.rest();
  // Requires the line exactly at nextFrom_, with nothing in between.
  if (nextFrom_ < lastOutput_.size() && lastOutput_[nextFrom_] == line) {
    ++nextFrom_;
    return;
  }
  fail("the line \"" + line + "\" right after the line found before",
       nextFrom_ < lastOutput_.size() ? "\"" + lastOutput_[nextFrom_] + "\"" : "no line");
}

void Driver::expectNoOutput(Args& a) {
  const std::string line = a.rest();
  for (const auto& printed : lastOutput_) {
    if (printed == line)
      return fail("no line \"" + line + "\"", "it");
  }
}

// Any output line beginning with "dialog " fails the check, which reports the first such line.
void Driver::expectSilent(Args&) {
  for (const auto& printed : lastOutput_) {
    if (printed.rfind("dialog ", 0) == 0)
      return fail("no dialog", printed);
  }
}

void Driver::exists(Args& a) {
  const std::string path = a.rest();
  std::uint32_t attrs = 0;
  // Existence is judged by whether the file layer can read the path's attributes.
  if (rig_.fs().getFileAttributes(platform::Path::onDisk(path), attrs) != platform::kOk)
    fail(path + " present", "it missing");
}

void Driver::missing(Args& a) {
  const std::string path = a.rest();
  std::uint32_t attrs = 0;
  if (rig_.fs().getFileAttributes(platform::Path::onDisk(path), attrs) == platform::kOk)
    fail(path + " missing", "it present");
}

void Driver::expectAttrs(Args& a) {
  const std::string path = a.next();
  // kAttrNormal is masked off before printing, so "-" is wanted as "-". The found value prints
  // only r, h, s and a, so other bits never cause a mismatch.
  const std::string want = attrsText(parseAttrs(a.rest()) & ~platform::kAttrNormal);
  std::uint32_t attrs = 0;
  if (rig_.fs().getFileAttributes(platform::Path::onDisk(path), attrs) != platform::kOk)
    return fail(want, path + " missing");
  const std::string found = attrsText(attrs);
  if (found != want)
    fail(path + " " + want, path + " " + found);
}

void Driver::expectContent(Args& a) {
  const std::string path = a.next();
  const std::string want = decodeText(a.rest());
  std::string bytes;
  // Reads at most kMaxRead bytes. On a mismatch both sides are shown in script form, so control
  // bytes are visible.
  if (rig_.fs().readFile(platform::Path::onDisk(path), bytes, kMaxRead) != platform::kOk)
    return fail("content", path + " unreadable");
  if (bytes != want)
    fail(encodeText(want), encodeText(bytes));
}

void Driver::expectKind(Args& a) {
  const std::string path = a.next();
  const std::string want = a.rest();
  struct stat st {};
  std::string found = "missing";
  // lstat reports a link itself rather than its target. Any type not listed, such as a character
  // or block device, counts as "device", and a failed lstat leaves "missing".
  if (lstat(besideOnDisk(path).c_str(), &st) == 0) {
    switch (st.st_mode & S_IFMT) {
      case S_IFREG:
        found = "file";
        break;
      case S_IFDIR:
        found = "folder";
        break;
      case S_IFLNK:
        found = "link";
        break;
      case S_IFIFO:
        found = "pipe";
        break;
      case S_IFSOCK:
        found = "socket";
        break;
      default:
        found = "device";
        break;
    }
  }
  if (found != want)
    fail(path + " a " + want, "a " + found);
}

}  // namespace scenario
