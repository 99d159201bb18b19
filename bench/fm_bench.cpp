// The program's figures beside the tools a user would compare with, in one
// run on folders that bench/run.sh prepares:
//   ROOT/C/list1000, list10000, list100000   empty files with mixed-case names
//   ROOT/C/small1000, small10000              small files
//   ROOT/C/big/big.bin                        one 1 GiB file
//   ROOT/D                                    the destination drive, empty
// C: and D: are mapped to ROOT/C and ROOT/D. The group "program" starts the
// real program (FM_PROGRAM, else the gestionnaire built beside this one) in
// the kept folders FM_BENCH_LISTS/list0 ... list1000000 on the display the
// environment names, and times it from outside (bench/outside.h); so does
// the group "pictures", which shows it picture files.
//
// Usage: fm_bench ROOT [runs [groups]] every figure (or the groups named:
//                                      program,startup,basket,resolve,copy,move,
//                                      erase,memory,qt,qtcopy,player,pictures),
//                                      then the table
//        fm_bench --peak ROOT FOLDER   (child) peak memory of the started window
//        fm_bench --qt ROOT FOLDER     (child) the Qt list view, offscreen
//        fm_bench --qtcopy ROOT FOLDER RUNS  (child) the copy through the window
//        fm_bench --player ROOT        (child) start-up of the players
#include <unistd.h>
#include <functional>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "bench/harness.h"
#include "bench/program_rows.h"
#include "bench/qt_view.h"
#include "media/backend.h"
#include "platform/text.h"

namespace {

using bench::Window;

struct Fixture {
  std::string root;  // POSIX
  platform::DriveTable drives;
  bench::ProgramPaths program;
  std::string posix(const std::string& drive, const std::string& rest) const {
    return root + "/" + drive + "/" + rest;
  }
};

std::string selfPath() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::string fromEnvironment(const char* name, const std::string& otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

Fixture openFixture(const std::string& rootArg) {
  Fixture f;
  f.root = std::filesystem::canonical(rootArg).string();
  f.drives.map('C', f.root + "/C");
  f.drives.map('D', f.root + "/D");
  const auto build = std::filesystem::path(selfPath()).parent_path().parent_path();
  f.program.program = fromEnvironment("FM_PROGRAM", (build / "gui" / "gestionnaire").string());
  f.program.lists = fromEnvironment("FM_BENCH_LISTS", f.root + "/lists");
  f.program.scratch = f.root + "/program";
  f.program.installed = fromEnvironment("FM_INSTALLED", "");
  return f;
}

// "key value" lines of a child's output.
std::map<std::string, double> readFigures(const std::string& output) {
  std::map<std::string, double> out;
  std::istringstream in(output);
  std::string key;
  double value = 0;
  while (in >> key >> value)
    out[key] = value;
  return out;
}

long vmHwmKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The median of the samples but the first, which only warmed the caches.
double afterWarmUp(std::vector<double> samples) {
  if (samples.size() > 1)
    samples.erase(samples.begin());
  return bench::median(std::move(samples));
}

std::string count(int n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0)
      out += ',';
    out += digits[i];
  }
  return out;
}

// --- Children ---------------------------------------------------------------

int peakChild(const Fixture& fx, const std::string& folder) {
  Window w(fx.drives, folder);
  std::printf("peak_kib %ld\nfiles %d\n", vmHwmKiB(), w.form().file1.Count());
  return 0;
}

int playerChild(const Fixture& fx) {
  // The same window in an empty folder without and then with the players.
  std::filesystem::create_directories(fx.posix("C", "empty"));
  auto start = bench::Clock::now();
  { Window w(fx.drives, "C:\\empty"); }
  const double without = bench::msSince(start);
  // The framework alone, then the outputs tried one by one (done once a process).
  start = bench::Clock::now();
  media::Backend silent(media::BackendOptions{.fakeSinks = true});
  const double init = bench::msSince(start);
  start = bench::Clock::now();
  media::Backend backend;
  const double probe = bench::msSince(start);
  start = bench::Clock::now();
  { Window w(fx.drives, "C:\\empty", backend.ready() ? &backend : nullptr); }
  const double with = bench::msSince(start);
  std::printf("player_ms %.3f\ninit_ms %.3f\nprobe_ms %.3f\n",
              init + probe + std::max(0.0, with - without), init, probe);
  return 0;
}

// --- Figures ----------------------------------------------------------------

class Bench {
 public:
  Bench(Fixture fx, int runs) : fx_(std::move(fx)), runs_(runs) {}
  // Every figure, or only the groups named in `only` ("startup,copy").
  void all(const std::string& only);

 private:
  void program();
  void startUp(int n);
  void basketFill(int n);
  void copy(const std::string& label, const std::string& folder, int files);
  void move(int n);
  void erase(int n);
  // A command of the window on a fresh one each run, its panes read again
  // after it (the reads go to `refresh`, untimed).
  bench::Step commandStep(std::function<std::unique_ptr<Window>()> open,
                          vcl::TMenuItem TForm1::*item, std::vector<double>& refresh,
                          std::function<void()> done);
  void resolution(int n);
  void peakMemory();
  void qtView();
  void qtCopy();
  void player();
  void pictures();
  // The window on C:\`source`, its destination pane on D:\`destination`
  // when given, a "Yes" queued when `confirm`.
  std::unique_ptr<Window> window(const std::string& source, const std::string& destination,
                                 bool confirm);
  double lsl(const std::string& folder) {
    return bench::commandMs(runs_, {"ls", "-l", fx_.posix("C", folder)});
  }

  Fixture fx_;
  int runs_;
  int fresh_ = 0;
  bench::Table table_;
  std::map<std::string, double> lsCache_;
};

void Bench::all(const std::string& only) {
  auto wanted = [&](const char* group) {
    return only.empty() ||
           ("," + only + ",").find(std::string(",") + group + ",") != std::string::npos;
  };
  if (wanted("program"))
    program();
  if (wanted("startup")) {
    for (int n : {1000, 10000, 100000})
      startUp(n);
  }
  if (wanted("basket")) {
    for (int n : {1000, 10000, 100000})
      basketFill(n);
  }
  if (wanted("resolve"))
    resolution(10000);
  if (wanted("copy")) {
    copy("basket copy of 1,000 small files", "small1000", 1000);
    copy("basket copy of 10,000 small files", "small10000", 10000);
    copy("basket copy of one 1 GiB file", "big", 1);
  }
  if (wanted("move")) {
    for (int n : {1000, 10000})
      move(n);
  }
  if (wanted("erase")) {
    for (int n : {1000, 10000})
      erase(n);
  }
  if (wanted("memory"))
    peakMemory();
  if (wanted("qt"))
    qtView();
  if (wanted("qtcopy"))
    qtCopy();
  if (wanted("player"))
    player();
  if (wanted("pictures"))
    pictures();
  table_.print();
}

// The real program from outside: start-up and peak memory in folders of
// 0 to 1,000,000 files beside ls -l, how both grow, then the further rows.
void Bench::program() {
  std::map<int, bench::RowResult> at;
  const bool million = fromEnvironment("FM_BENCH_MILLION", "1") != "0";
  for (int n : {0, 10000, 100000, 1000000}) {
    if (n == 1000000 && !million)
      continue;
    if (bench::listFolder(fx_.program, n).empty()) {
      table_.note("note: no folder of " + count(n) + " files under " + fx_.program.lists);
      continue;
    }
    at[n] = bench::measureRow(bench::startUpRow(fx_.program, n), runs_, table_);
  }
  if (at.count(0) != 0 && at.count(100000) != 0) {
    table_.add("memory above the empty folder's, 100,000 files",
               (at[100000].ours.peakKiB - at[0].ours.peakKiB) / 1024, "MB", "ls -l (max RSS)",
               at[100000].tool.peakKiB / 1024, 1.0);
  }
  if (at.count(100000) != 0 && at.count(1000000) != 0) {
    auto growth = [&](const bench::Measured& big, const bench::Measured& small) {
      return small.ms > 0 ? big.ms / small.ms : 0;
    };
    table_.addBounded("start-up growth, 100,000 to 1,000,000 files",
                      growth(at[1000000].ours, at[100000].ours), "x", "ls -l's growth",
                      growth(at[1000000].tool, at[100000].tool), 11.0);
  }
  std::filesystem::create_directories(fx_.program.scratch);
  for (const bench::ProgramRow& row : bench::furtherRows(fx_.program))
    bench::measureRow(row, runs_, table_);
  std::filesystem::remove_all(fx_.program.scratch);
}

// In-process detail: the headless window started, beside ls in turn.
void Bench::startUp(int n) {
  const std::string folder = "list" + std::to_string(n);
  std::unique_ptr<Window> w;
  int listed = 0;
  const std::vector<double> ms =
      bench::inTurnMs(runs_, {{{},
                               [&] { w = window(folder, {}, false); },
                               [&] {
                                 listed = w->form().file1.Count();
                                 w.reset();
                               }},
                              bench::commandStep({"ls", "-l", fx_.posix("C", folder)}),
                              bench::commandStep({"ls", "-f", fx_.posix("C", folder)})});
  if (listed != n)
    table_.note("warning: the window listed " + std::to_string(listed) + " of " + count(n));
  lsCache_[folder] = ms[1];
  const std::string label = "headless start-up in " + count(n) + " files (in-process)";
  table_.add(label, ms[0], "ms", "ls -l", ms[1]);
  table_.add(label, ms[0], "ms", "ls -f", ms[2]);
}

void Bench::basketFill(int n) {
  const std::string folder = "list" + std::to_string(n);
  std::unique_ptr<Window> w;
  int inBasket = 0;
  auto close = [&] {
    inBasket = w->form().ListBox1.Count();
    w.reset();
  };
  const double fill = bench::medianMs(
      runs_, {[&] { w = window(folder, {}, false); },
              [&] { w->user([&] { w->form().Mettretouslesfichiers1.Click(); }); }, close});
  // The second time every name is already there: the removal drops them all.
  const double again = bench::medianMs(
      runs_, {[&] {
                w = window(folder, {}, false);
                w->user([&] { w->form().Mettretouslesfichiers1.Click(); });
              },
              [&] { w->user([&] { w->form().Mettretouslesfichiers1.Click(); }); }, close});
  if (inBasket != n)
    table_.note("warning: the basket holds " + std::to_string(inBasket) + " of " + count(n));
  const double ls = lsCache_.count(folder) != 0 ? lsCache_[folder] : lsl(folder);
  // The basket works in memory; its bound is one listing of the folder on disk.
  table_.add("Mettre tous les fichiers, " + count(n) + " (in memory)", fill, "ms",
             "one ls -l of the folder (disk)", ls, n == 100000 ? 1.0 : 0);
  table_.add("again: " + count(n) + " duplicates removed (in memory)", again, "ms",
             "one ls -l of the folder (disk)", ls, n == 100000 ? 1.0 : 0);
}

void Bench::resolution(int n) {
  const std::string folder = "list" + std::to_string(n);
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(fx_.posix("C", folder)))
    entries.push_back(platform::lowerAZ("C:\\" + folder + "\\" + e.path().filename().string()));
  int found = 0;
  std::unique_ptr<platform::FileSystem> fs;
  // A fresh layer reads the folder once from disk, then looks each name up.
  const std::vector<double> ms = bench::inTurnMs(
      runs_, {{[&] { fs = std::make_unique<platform::FileSystem>(fx_.drives); },
               [&] {
                 found = 0;
                 std::string posix;
                 for (const auto& entry : entries)
                   found +=
                       fs->resolve(platform::Path::typed(entry), posix) == platform::kOk ? 1 : 0;
               },
               [&] { fs.reset(); }},
              bench::commandStep({"ls", "-l", fx_.posix("C", folder)})});
  if (found != n)
    table_.note("warning: resolved " + std::to_string(found) + " of " + count(n));
  table_.add("resolve " + count(n) + " lower-cased basket entries", ms[0], "ms",
             "ls -l (one listing)", ms[1], 1.0);
}

bench::Step Bench::commandStep(std::function<std::unique_ptr<Window>()> open,
                               vcl::TMenuItem TForm1::*item, std::vector<double>& refresh,
                               std::function<void()> done) {
  auto w = std::make_shared<std::unique_ptr<Window>>();
  return {[w, open] { *w = open(); },
          [w, item] { (*w)->user([&] { ((*w)->form().*item).Click(); }); },
          [w, &refresh, done] {
            // The destination pane read again, as after each command.
            const auto start = bench::Clock::now();
            (*w)->user([&] { (*w)->form().file2refresh1.Click(); });
            refresh.push_back(bench::msSince(start));
            w->reset();
            done();
          }};
}

std::unique_ptr<Window> Bench::window(const std::string& source, const std::string& destination,
                                      bool confirm) {
  auto w = std::make_unique<Window>(fx_.drives, "C:\\" + source);
  if (!destination.empty())
    w->destination("D:\\" + destination);
  if (confirm)
    w->dialogs().queue(vcl::ScriptedDialogs::Answer::Yes);
  return w;
}

void Bench::copy(const std::string& label, const std::string& folder, int files) {
  std::string target;
  int copied = 0;
  std::vector<double> refresh;
  auto fresh = [&] {
    target = "copy" + std::to_string(++fresh_);
    bench::makeSettledFolder(fx_.posix("D", target));
  };
  const bench::Step ours = commandStep(
      [&] {
        fresh();
        return window(folder, target, false);
      },
      &TForm1::Copierdans1, refresh,
      [&] {
        copied = bench::countFiles(fx_.posix("D", target));
        bench::removeTree(fx_.posix("D", target));
      });
  const std::string src = fx_.posix("C", folder);
  // The destination changes with each run: the command takes it when it runs.
  auto tool = [&](const std::string& script) -> bench::Step {
    return {fresh,
            [this, script, src, &target] {
              const std::string dst = fx_.posix("D", target);
              if (bench::spawn({"sh", "-c", script, src, dst}).status != 0)
                table_.note("warning: " + script + " failed");
            },
            [this, &target] { bench::removeTree(fx_.posix("D", target)); }};
  };
  // Ours, cp, cp without the kernel's copy, cp -p (which keeps mode and
  // times, as the basket copy does), one of each a run.
  const std::vector<double> ms = bench::inTurnMs(
      runs_, {ours, tool("cp \"$0\"/* \"$1\"/"), tool("cp --reflink=never \"$0\"/* \"$1\"/"),
              tool("cp -p \"$0\"/* \"$1\"/")});
  if (copied != files)
    table_.note("warning: " + label + ": " + std::to_string(copied) + " copied");
  table_.add(label, ms[0], "ms", "cp", ms[1], 1.3);
  table_.add(label, ms[0], "ms", "cp --reflink=never", ms[2], 1.3);
  table_.add(label, ms[0], "ms", "cp -p", ms[3]);
  table_.add("  destination refresh after it", afterWarmUp(refresh), "ms", "ls -l (one listing)",
             bench::commandMs(runs_, {"ls", "-l", src}));
}

void Bench::move(int n) {
  std::string from, to;
  int moved = 0;
  std::vector<double> refresh;
  auto fresh = [&] {
    const std::string id = std::to_string(++fresh_);
    from = "move" + id;
    to = "moved" + id;
    bench::makeFiles(fx_.posix("C", from), n, 100);
    bench::makeSettledFolder(fx_.posix("D", to));
  };
  auto cleanup = [&] {
    bench::removeTree(fx_.posix("C", from));
    bench::removeTree(fx_.posix("D", to));
  };
  // Each run of the window's move is followed by one of mv, on as many files.
  const auto [ours, mv] =
      bench::pairedMs(runs_,
                      commandStep(
                          [&] {
                            fresh();
                            return window(from, to, true);
                          },
                          &TForm1::Move1, refresh,
                          [&] {
                            moved = bench::countFiles(fx_.posix("D", to));
                            cleanup();
                          }),
                      {fresh,
                       [&] {
                         bench::spawn({"sh", "-c", "mv \"$0\"/* \"$1\"/", fx_.posix("C", from),
                                       fx_.posix("D", to)});
                       },
                       cleanup});
  if (moved != n)
    table_.note("warning: Move: " + std::to_string(moved) + " of " + count(n) + " moved");
  table_.add("Move  (Tous fichiers), " + count(n) + " files", ours, "ms", "mv", mv,
             n == 10000 ? 1.1 : 0);
  table_.add("  destination refresh after it", afterWarmUp(refresh), "ms", "", 0);
}

void Bench::erase(int n) {
  std::string folder;
  int left = -1;
  std::vector<double> refresh;
  auto fresh = [&] {
    folder = "erase" + std::to_string(++fresh_);
    bench::makeFiles(fx_.posix("C", folder), n, 100);
  };
  auto cleanup = [&] { bench::removeTree(fx_.posix("C", folder)); };
  // Each run of the window's delete is followed by one of rm, on as many files.
  const auto [ours, rm] =
      bench::pairedMs(runs_,
                      commandStep(
                          [&] {
                            fresh();
                            return window(folder, {}, true);
                          },
                          &TForm1::x1, refresh,
                          [&] {
                            left = bench::countFiles(fx_.posix("C", folder));
                            cleanup();
                          }),
                      {fresh,
                       [&] {
                         bench::spawn({"sh", "-c", "rm -f \"$0\"/*", fx_.posix("C", folder)});
                       },
                       cleanup});
  if (left != 0)
    table_.note("warning: Effacer tous les fichiers left " + std::to_string(left) + " files");
  table_.add("Effacer tous les fichiers, " + count(n) + " files", ours, "ms", "rm", rm,
             n == 10000 ? 1.1 : 0);
  table_.add("  destination refresh after it", afterWarmUp(refresh), "ms", "", 0);
}

void Bench::peakMemory() {
  const auto ours = bench::spawn({selfPath(), "--peak", fx_.root, "C:\\list100000"}, true);
  const long ls = bench::peakKiB({"ls", "-l", fx_.posix("C", "list100000")});
  const auto figures = readFigures(ours.output);
  const double peak = figures.count("peak_kib") != 0 ? figures.at("peak_kib") : 0;
  table_.add("peak memory, headless rig in 100,000 files (in-process)", peak / 1024, "MB",
             "ls -l (max RSS)", static_cast<double>(ls) / 1024);
}

void Bench::qtView() {
  const auto out = bench::spawn({selfPath(), "--qt", fx_.root, "C:\\list100000"}, true,
                                {"QT_QPA_PLATFORM=offscreen"});
  const auto f = readFigures(out.output);
  if (out.status != 0 || f.count("show_ms") == 0) {
    table_.note("warning: the Qt view figures failed");
    return;
  }
  // Over the headless window already started (in memory, no disk read).
  table_.add("Qt window shown over 100,000 entries", f.at("show_ms"), "ms", "", 0);
  table_.add("Qt scroll top to bottom (" + count(static_cast<int>(f.at("pages"))) + " pages)",
             f.at("scroll_ms"), "ms", "", 0);
  table_.add("  99th percentile of the pages", f.at("p99_ms"), "ms", "one frame at 60 Hz",
             1000.0 / 60, 1.0);
  table_.add("  slowest page", f.at("worst_ms"), "ms", "", 0);
}

// The basket copy of 10,000 small files through the real window (offscreen,
// progress drawn) beside the same copy headless, in the same process, and cp.
void Bench::qtCopy() {
  const auto out =
      bench::spawn({selfPath(), "--qtcopy", fx_.root, "C:\\small10000", std::to_string(runs_)},
                   true, {"QT_QPA_PLATFORM=offscreen"});
  const auto f = readFigures(out.output);
  if (out.status != 0 || f.count("window_ms") == 0) {
    table_.note("warning: the window copy figures failed");
    return;
  }
  const std::string src = fx_.posix("C", "small10000");
  const std::string dst = fx_.posix("D", "qtcopy-cp");
  const double cp = bench::commandMs(
      runs_, {"sh", "-c", "cp \"$0\"/* \"$1\"/", src, dst}, [&] { bench::makeSettledFolder(dst); },
      [&] { bench::removeTree(dst); });
  const std::string label = "window copy of 10,000 small files (progress drawn)";
  table_.add(label, f.at("window_ms"), "ms", "the same copy headless", f.at("headless_ms"), 1.1);
  table_.add(label, f.at("window_ms"), "ms", "cp", cp, 1.3);
}

void Bench::player() {
  std::vector<double> ours;
  std::vector<double> probes;
  // The child, then each gst-launch, in turn: the child's figures are its own.
  const std::vector<double> gst = bench::inTurnMs(
      runs_,
      {{{},
        [&] {
          const auto f = readFigures(bench::spawn({selfPath(), "--player", fx_.root}, true).output);
          if (f.count("player_ms") != 0) {
            ours.push_back(f.at("player_ms"));
            probes.push_back(f.at("probe_ms"));
          }
        },
        {}},
       bench::commandStep({"gst-launch-1.0", "-q", "fakesrc", "num-buffers=1", "!", "fakesink"}),
       // Each output tried to READY, as gst-launch does with the one it is given.
       bench::commandStep(
           {"gst-launch-1.0", "-q", "fakesrc", "num-buffers=1", "!", "autoaudiosink"})});
  table_.add("player start-up (apart from the listing)", afterWarmUp(ours), "ms",
             "gst-launch-1.0 fakesrc ! fakesink", gst[1]);
  table_.add("  of which the output probe", afterWarmUp(probes), "ms",
             "gst-launch-1.0 fakesrc ! autoaudiosink", gst[2]);
}

// The real program shown each picture file of the benchmark's rows: what the
// show adds to the memory it held before, beside ImageMagick.
void Bench::pictures() {
  std::filesystem::create_directories(fx_.program.scratch);
  for (const bench::ProgramRow& row : bench::pictureRows(fx_.program))
    bench::measureRow(row, runs_, table_);
  std::filesystem::remove_all(fx_.program.scratch);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--peak" && argc == 4)
    return peakChild(openFixture(argv[2]), argv[3]);
  if (mode == "--qt" && argc == 4)
    return bench::qtViewChild(argc, argv, openFixture(argv[2]).drives, argv[3]);
  if (mode == "--qtcopy" && argc == 5) {
    const Fixture fx = openFixture(argv[2]);
    return bench::qtCopyChild(argc, argv, fx.drives, argv[3], fx.posix("D", ""),
                              std::max(1, std::atoi(argv[4])));
  }
  if (mode == "--player" && argc == 3)
    return playerChild(openFixture(argv[2]));
  if (argc < 2 || mode.rfind("--", 0) == 0) {
    std::cerr << "usage: fm_bench ROOT [runs [groups]]   (bench/run.sh prepares ROOT)\n";
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  Bench(openFixture(argv[1]), runs).all(argc > 3 ? argv[3] : "");
  return 0;
}
