// The editor's figures: a large text or RTF file shown in the real editor view
// on the offscreen platform (time and peak memory), and the work of a typed
// key in a small and a large text, beside each other.
// Usage: fm_editor_bench [timeout_s]   every figure, each case in a child
// process given at most timeout_s seconds (600 by default). With FM_BENCH_KEYS
// set, the typing children print every key's time on the error output.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

#include "bench/harness.h"
#include "components/rich_edit.h"
#include "gui/editor_view.h"
#include "platform/filesystem.h"

namespace {

using bench::Clock;
using bench::msSince;

// Log lines of exactly 57 bytes, break included.
std::string logLines(std::size_t count) {
  std::string out;
  out.reserve(count * 57);
  char line[80];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line,
                  "2026-12-17 %02zu:%02zu:%02zu.%03zu INFO worker-%02zu request %07zu",
                  i / 3600 % 24, i / 60 % 60, i % 60, i % 1000, i % 16, i);
    std::string text(line);
    text.resize(56, ' ');
    out += text;
    out += '\n';
  }
  return out;
}

// One paragraph of `runs` runs, bold and plain in turn; or the same runs in
// `paragraphs` paragraphs.
std::string rtfRuns(int runs, int paragraphs = 1) {
  std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 ";
  for (int i = 0; i < runs / 2; ++i) {
    out += "\\b mot\\b0  mot ";
    if (paragraphs > 1 && (i + 1) % (runs / 2 / paragraphs) == 0)
      out += "\\par ";
  }
  return out + "}";
}

// A text of `bytes` bytes on one line: words, some accented.
std::string oneLine(std::size_t bytes) {
  std::string out;
  out.reserve(bytes + 16);
  for (int i = 0; out.size() < bytes; ++i)
    out += "mot" + std::to_string(i) + (i % 7 == 0 ? " été " : " ");
  return out;
}

// One paragraph of about `bytes` bytes of RTF: words, one in a hundred bold.
std::string rtfParagraph(std::size_t bytes) {
  std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 ";
  for (int i = 0; out.size() < bytes; ++i)
    out += i % 100 == 0 ? "{\\b gras} " : "mot ";
  return out + "}";
}

// The case's bytes.
std::string content(const std::string& name) {
  if (name == "line10m")
    return oneLine(10'000'000);
  if (name == "lines1m") {
    return std::string(1'000'000, '\n');
  }
  if (name == "log100k")
    return logLines(100'000);
  if (name == "log57m")
    return logLines(1'000'000);
  if (name == "log120k")
    return logLines(120'000 / 57);
  if (name == "log8m")
    return logLines(8'400'000 / 57);
  if (name == "rtf15k")
    return rtfRuns(15'000);
  if (name == "rtf15k500")
    return rtfRuns(15'000, 500);
  if (name == "rtf2m")
    return rtfParagraph(2'000'000);
  return {};
}

long peakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stol(line.substr(6));
  }
  return 0;
}

// The editor as the window has it: the component and its view, shown.
struct Editor {
  vcl::TRichEdit model{"RichEdit1", nullptr, 8, 32, 257, 81};
  gui::EditorView view{model, [](const std::function<void()>& event) { event(); }, nullptr};
  Editor() { showAtBenchSize(view); }
  static void showAtBenchSize(QWidget& w) {
    w.resize(600, 400);
    w.show();
  }
};

// The file a case is written to, which every reader of the case reads: ours,
// the bare Qt editor and Vim.
std::string caseFile(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("fm-editor-" + name + ".txt")).string();
}

// From the start of `load`, which reads the case's file, to the end of
// `paint` and the events it raised; prints the figures.
void timeFirstPainting(const std::string& name, const std::function<void()>& load,
                       const std::function<void()>& paint) {
  QApplication::processEvents();
  const auto start = Clock::now();
  load();
  paint();
  QApplication::processEvents();
  std::printf("ms %.1f\npeak_kib %ld\nbytes %ju\n", msSince(start), peakKiB(),
              static_cast<std::uintmax_t>(std::filesystem::file_size(caseFile(name))));
}

// Shows the case in the editor as the window has it: from reading the file,
// as the show command does, to the first painting.
int showChild(int argc, char** argv, const std::string& name) {
  QApplication app(argc, argv);
  Editor e;
  const std::filesystem::path file = caseFile(name);
  platform::DriveTable drives;
  drives.map('C', file.parent_path().string());
  platform::FileSystem fs(drives);
  const platform::Path path = platform::Path::onDisk("C:\\" + file.filename().string());
  bool read = false;
  timeFirstPainting(
      name, [&] { read = e.model.LoadFromFile(fs, path) == platform::kOk; },
      [&] { e.view.currentWidget()->repaint(); });
  std::printf("lines %d\npacked_kib %zu\n", e.model.Document().shownLineCount(),
              e.model.Document().blocks().packedBytes() / 1024);
  return read ? 0 : 1;
}

// The floor a Qt editor can reach: the same text in a bare plain-text editor.
int floorChild(int argc, char** argv, const std::string& name) {
  QApplication app(argc, argv);
  QPlainTextEdit view;
  view.setLineWrapMode(QPlainTextEdit::NoWrap);
  Editor::showAtBenchSize(view);
  timeFirstPainting(
      name,
      [&] {
        QFile file(QString::fromStdString(caseFile(name)));
        file.open(QIODevice::ReadOnly);
        view.setPlainText(QString::fromUtf8(file.readAll()));
      },
      [&] { view.repaint(); });
  return 0;
}

// Types characters in the middle of the text, then deletes them: the work of
// each key from its event to the end of its painting.
int typeChild(int argc, char** argv, const std::string& name) {
  QApplication app(argc, argv);
  Editor e;
  vcl::TRichEdit& model = e.model;
  gui::EditorView& editor = e.view;
  model.LoadFromBytes(content(name));
  QApplication::processEvents();
  model.SetSelection(model.TextLength() / 2, 0);
  auto* view = qobject_cast<QAbstractScrollArea*>(editor.currentWidget());
  view->setFocus();
  QApplication::processEvents();
  const int keys = 20;
  double total = 0;
  double worst = 0;
  auto press = [&](Qt::Key key, const QString& text) {
    const auto start = Clock::now();
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(view, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(view, &up);
    view->viewport()->repaint();
    const double ms = msSince(start);
    total += ms;
    worst = std::max(worst, ms);
    if (std::getenv("FM_BENCH_KEYS") != nullptr)
      std::fprintf(stderr, "%.2f ", ms);
  };
  const std::string before = model.Text();
  for (int i = 0; i < keys; ++i)
    press(Qt::Key_X, QStringLiteral("x"));
  for (int i = 0; i < keys; ++i)
    press(Qt::Key_Backspace, QString());
  const bool same = model.Text() == before;
  std::printf("ms %.3f\nworst_ms %.3f\nbytes %zu\nsame %d\n", total / (2 * keys), worst,
              before.size(), same ? 1 : 0);
  return same ? 0 : 1;
}

// The yardstick a user compares with: an editor that reads the whole text
// into memory with its line structure, loading the same bytes from a file and
// going to its last line (Vim without a configuration, in silent Ex mode).
// Vim loading the same text and going to its last line: its time, and its
// peak memory in a run of its own.
struct VimLoad {
  bench::Spawned timed;
  long peakKiB = 0;
};

VimLoad vimLoad(const std::string& name) {
  const std::vector<std::string> argv = {"vim", "-u",        "NONE", "-N", "-es",         "-n",
                                         "-c",  "normal! G", "-c",   "q!", caseFile(name)};
  return VimLoad{bench::spawn(argv), bench::peakKiB(argv)};
}

std::map<std::string, std::string> run(const std::string& self, int timeout, const char* mode,
                                       const std::string& name) {
  const bench::Spawned s = bench::spawn({"timeout", std::to_string(timeout), self, mode, name},
                                        true, {"QT_QPA_PLATFORM=offscreen"});
  std::map<std::string, std::string> out;
  std::istringstream lines(s.output);
  std::string key;
  std::string value;
  while (lines >> key >> value)
    out[key] = value;
  if (s.status != 0)
    out["failed"] = s.status == 124 ? "over " + std::to_string(timeout) + " s" : "failed";
  return out;
}

double number(const std::map<std::string, std::string>& m, const char* key) {
  const auto it = m.find(key);
  return it == m.end() ? 0 : std::stod(it->second);
}

}  // namespace

// Typing in a small and a large text, and in one long line: the work of a
// key beside the same in the small text.
void typingRows(bench::Table& table, const std::string& self, int timeout) {
  const auto small = run(self, timeout, "type", "log120k");
  const auto large = run(self, timeout, "type", "log8m");
  const auto line = run(self, timeout, "type", "line10m");
  for (const auto* r : {&small, &large, &line}) {
    if (r->count("failed") != 0)
      table.note("typing: " + r->at("failed"));
  }
  table.add("typing, 8.4 MB text, work per key", number(large, "ms"), "ms", "same, 120 KB text",
            number(small, "ms"));
  table.add("typing, 8.4 MB text, worst key", number(large, "worst_ms"), "ms", "same, 120 KB text",
            number(small, "worst_ms"));
  table.add("typing in a 10 MB line, work per key", number(line, "ms"), "ms", "same, 120 KB text",
            number(small, "ms"));
  table.add("typing in a 10 MB line, worst key", number(line, "worst_ms"), "ms",
            "same, 120 KB text", number(small, "worst_ms"));
  if (line.count("failed") == 0) {
    char note[160];
    std::snprintf(note, sizeof note, "a key in a 10 MB line drawn within 100 ms: %s",
                  number(line, "worst_ms") < 100 ? "met" : "MISSED");
    table.note(note);
  }
  if (large.count("failed") == 0) {
    char note[160];
    std::snprintf(note, sizeof note, "typing at 8.4 MB: %.2f ms of work per key (under 10 ms: %s)",
                  number(large, "ms"), number(large, "ms") < 10 ? "met" : "MISSED");
    table.note(note);
  }
}

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "show")
    return showChild(argc, argv, argv[2]);
  if (mode == "floor")
    return floorChild(argc, argv, argv[2]);
  if (mode == "type")
    return typeChild(argc, argv, argv[2]);

  const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
  const int timeout = argc > 1 ? std::stoi(argv[1]) : 600;
  bench::Table table;
  struct Shown {
    const char* name;
    const char* figure;
    bool plain;
  };
  const Shown shows[] = {
      {"log100k", "show 100,000-line log (5.7 MB)", true},
      {"lines1m", "show 1,000,000 empty lines", true},
      {"log57m", "show 57 MB log of 1,000,000 lines", true},
      {"line10m", "show a 10 MB text on one line", true},
      {"rtf15k", "show RTF, 15,000 runs in one paragraph", false},
      {"rtf15k500", "show RTF, 15,000 runs in 500 paragraphs", false},
      {"rtf2m", "show RTF, one paragraph of 2 MB", false},
  };
  for (const Shown& s : shows) {
    // A real file, read as the show command reads it: the benchmark's own
    // copy of the bytes is gone before any reader starts.
    std::ofstream(caseFile(s.name), std::ios::binary) << content(s.name);
    struct Remove {
      std::string file;
      ~Remove() { std::filesystem::remove(file); }
    } remove{caseFile(s.name)};
    const auto ours = run(self, timeout, "show", s.name);
    if (ours.count("failed") != 0) {
      table.note(std::string(s.figure) + ": " + ours.at("failed"));
      continue;
    }
    const double mb = number(ours, "bytes") / 1e6;
    const double peakMb = number(ours, "peak_kib") / 1024;
    if (s.plain) {
      const auto floor = run(self, timeout, "floor", s.name);
      const VimLoad vim = vimLoad(s.name);
      if (vim.timed.status != 0)
        table.note(std::string(s.name) + ": vim did not run (scripts/setup.sh installs it)");
      table.add(s.figure, number(ours, "ms"), "ms", "vim -u NONE, load and go to the end",
                vim.timed.ms);
      table.add(std::string(s.figure) + ", peak memory", peakMb, "MB",
                "vim -u NONE, load and go to the end", static_cast<double>(vim.peakKiB) / 1024);
      char floorNote[160];
      std::snprintf(floorNote, sizeof floorNote,
                    "%s: a bare QPlainTextEdit::setPlainText takes %.0f ms, peak %.0f MB", s.name,
                    number(floor, "ms"), number(floor, "peak_kib") / 1024);
      table.note(floorNote);
    } else {
      table.add(s.figure, number(ours, "ms"), "ms", "", 0);
      table.add(std::string(s.figure) + ", peak memory", peakMb, "MB", "", 0);
    }
    char note[160];
    std::snprintf(note, sizeof note,
                  "%s: %.1f MB of file, peak %.0f MB, its text packed in %.1f MB", s.name, mb,
                  peakMb, number(ours, "packed_kib") / 1024);
    table.note(note);
  }
  typingRows(table, self, timeout);
  table.print();
  return 0;
}
