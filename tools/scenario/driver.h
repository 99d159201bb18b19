// Runs the headless window from a script of fixtures, user actions, dialog
// answers and checks, and prints what the user would see. Verbs live in one
// table; each is a small member function reading its arguments.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/pictures.h"
#include "platform/failing_system.h"
#include "tests/support/temp_tree.h"
#include "tests/support/window_rig.h"

namespace media {
class Backend;
}

namespace scenario {

// Stops the run: exit status 2.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ends the run without a verdict, for a fixture this machine cannot make
// (a device node without root): exit status 77, which the test counts as
// skipped.
class ScriptSkipped : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arguments of one command: single spaces between them, and the last one
// is everything after the space before it.
class Args {
 public:
  explicit Args(std::string text) : text_(std::move(text)) {}
  // The next space-separated argument ("" when none).
  std::string next();
  // Everything that is left, as it stands.
  std::string rest();
  bool done() const { return pos_ >= text_.size(); }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

class Driver {
 public:
  Driver();
  ~Driver();

  // Runs the whole script; the exit status (0, 1 or 2).
  int run(std::istream& script);

 private:
  using Verb = void (Driver::*)(Args&);
  struct VerbInfo {
    Verb verb;
    bool check;  // a check keeps the output of the last action
  };

  void print(const std::string& line);
  void fail(const std::string& expected, const std::string& found);
  TForm1& form();
  // Runs one user event as the window does: an error it lets through is shown.
  void user(const std::function<void()>& event);
  void refuse();

  // Fixtures.
  void drive(Args& a);
  void mkdir(Args& a);
  void remove(Args& a);
  void file(Args& a);
  // `write [ATTRS] PATH TEXT`: ATTRS as for `file` ("rhsa" letters or "-").
  void write(Args& a);
  void writeFile(const std::string& path, const std::string& bytes, const std::string& attrs = {});
  // The POSIX path of exactly that name in the folder of a lettered path.
  std::string besideOnDisk(const std::string& path);
  // A file under exactly that name, beside one that differs only in letter
  // case, as another program would make it.
  void writeBeside(Args& a);
  // A file whose name holds any bytes, written as escapes (<x01>, <x20> for a
  // space), as another program could name it.
  void writeNamed(Args& a);
  // "fail OP N CODE": the N-th next system call of kind OP (read, write,
  // create, rename, delete, list: see platform::FaultOp) the file layer
  // makes fails with an error it reads as CODE.
  void failNext(Args& a);
  // `special pipe|socket|device PATH`: a named pipe, a socket, or a twin of
  // /dev/zero (root only: the run is skipped otherwise).
  void special(Args& a);
  // `link PATH TARGET`: a symbolic link to the lettered TARGET, which need
  // not exist (a dangling link) and may be PATH itself (a loop).
  void link(Args& a);
  void hardlink(Args& a);
  void start(Args& a);
  // User actions.
  void click(Args& a);
  void ctrlclick(Args& a);
  void key(Args& a);
  void dblclick(Args& a);
  void open(Args& a);
  void choose(Args& a);
  void menu(Args& a);
  void button(Args& a);
  void resize(Args& a);
  void answer(Args& a);
  void trace(Args& a);
  void edit(Args& a);
  void selection(Args& a);
  void clipboard(Args& a);
  void wait(Args& a);
  // Output.
  void dump(Args& a);
  void menus(Args& a);
  // Checks.
  void expect(Args& a);
  void expectOutput(Args& a);
  // LINE printed by the last action after the line that the previous
  // expect-output or expect-next of that action found: checks an order.
  void expectNext(Args& a);
  // LINE printed right after that line, nothing between (the first line of
  // the action when none was found yet): checks that a trace is exact.
  void expectNextLine(Args& a);
  void expectNoOutput(Args& a);
  void expectSilent(Args& a);
  void exists(Args& a);
  void missing(Args& a);
  void expectAttrs(Args& a);
  void expectContent(Args& a);
  // `expect-kind PATH file|folder|link|pipe|socket|device|missing`: what
  // stands under exactly that name, a link not followed.
  void expectKind(Args& a);

  std::string freshFolder(char letter);
  bool reachable(const vcl::TControl& control);
  int entry(const std::vector<std::string>& items, const std::string& name,
            const std::string& list);
  // A list as a script names it: its entries as they read, and the user's
  // acts on it (none where the list has no such act).
  using EntryAct = std::function<void(int)>;
  struct NamedList {
    const vcl::TControl* control = nullptr;
    std::vector<std::string> items = {};
    EntryAct click = nullptr;
    EntryAct ctrlClick = nullptr;
    EntryAct open = nullptr;
    std::function<void()> dblclick = nullptr;
    EntryAct key = nullptr;
  };
  NamedList namedList(const std::string& name);
  // The list and entry of the arguments LIST NAME for a verb that needs the
  // act `act`: a script error where the list has none, nothing (the command
  // refused) where the user cannot reach the list.
  struct Entry {
    NamedList list;
    int index;
  };
  std::optional<Entry> reachEntry(Args& a, EntryAct NamedList::*act, const std::string& noSuchList);

  std::map<std::string, VerbInfo> verbs_;
  fmtest::TempTree tempRoot_{"scenario"};
  int folders_ = 0;
  platform::FailingSystem faults_;
  gui::QtPictures pictures_;
  fmtest::WindowRig rig_{{}, {.pictures = &pictures_, .system = &faults_}};
  std::unique_ptr<media::Backend> backend_;  // fake sinks; made at the first start
  std::unique_ptr<vcl::ComponentObserver> progress_;

  bool tracing_ = false;
  bool quiet_ = false;  // fixtures and checks are not traced
  int line_ = 0;
  std::string command_;
  std::vector<std::string> lastOutput_;
  std::size_t nextFrom_ = 0;  // where expect-next goes on looking (expect-next-line: the line)
  bool failed_ = false;
};

// "<CR>", "<LF>" and "<xHH>" to their bytes.
std::string decodeText(const std::string& text);

}  // namespace scenario
