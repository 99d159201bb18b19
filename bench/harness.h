// What every figure of the benchmark shares: timing with a warm-up run and
// the median of several, the shell tools run through the same clock, fixture
// files, the headless window on a given folder, and the printed table.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/filesystem.h"
#include "tests/support/window_rig.h"

namespace bench {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start);

// One timed step: `prepare` and `cleanup` are not timed. The first run only
// warms the caches; the median of the `runs` after it is returned.
struct Step {
  std::function<void()> prepare;
  std::function<void()> timed;
  std::function<void()> cleanup;
};
double medianMs(int runs, const Step& step);
// Two steps run in turn, one of each a run, so that a machine whose speed
// drifts weighs on both alike: the medians of each after one warm-up pair.
struct Paired {
  double first = 0;
  double second = 0;
};
Paired pairedMs(int runs, const Step& first, const Step& second);
// Any number of steps in turn, one of each a run: their medians.
std::vector<double> inTurnMs(int runs, const std::vector<Step>& steps);
double median(std::vector<double> samples);
// The sample under which `p` percent of them lie (nearest rank).
double percentile(std::vector<double> samples, double p);

// A program started (its output to `output` when captured, else thrown away),
// not waited for; `pid` -1 when it could not start.
struct Launched {
  pid_t pid = -1;
  int output = -1;
  Clock::time_point start;
};
Launched launch(const std::vector<std::string>& argv, bool captureOutput = false,
                const std::vector<std::string>& extraEnv = {});
// Waits for a started program: its exit code, or -1 when a signal ended it.
int waitFor(pid_t pid);

// A program run as a user would from a shell, its output thrown away.
struct Spawned {
  double ms = 0;
  int status = -1;
  std::string output;  // only when captured
};
Spawned spawn(const std::vector<std::string>& argv, bool captureOutput = false,
              const std::vector<std::string>& extraEnv = {});
// The peak resident size of a program run alone, in KiB (0 when it cannot be
// read). The kernel counts, for a program started from this process, this
// process's own peak as well, so the program is started by GNU time, a
// small process, which reports its child's.
long peakKiB(const std::vector<std::string>& argv);
// A command as a timed step, run as a user would from a shell; `prepare`
// and `cleanup` run around it, untimed.
Step commandStep(const std::vector<std::string>& argv, const std::function<void()>& prepare = {},
                 const std::function<void()>& cleanup = {});
// The median time of a command (one warm-up run first); `prepare` and
// `cleanup` run around each, untimed.
double commandMs(int runs, const std::vector<std::string>& argv,
                 const std::function<void()>& prepare = {},
                 const std::function<void()>& cleanup = {});

// `count` files of `bytes` bytes each, named like "Data_00042.Dat".
void makeFiles(const std::string& folder, int count, std::size_t bytes);
// A destination folder made by the user beforehand: created, then left alone
// for a moment, as the case-insensitive lookups read again on every new name a
// folder changed within the last 50 ms.
void makeSettledFolder(const std::string& folder);
// Files in a folder (not counting subfolders).
int countFiles(const std::string& folder);
// Removes a folder, then writes every dirty page out, so that one run's
// write-back does not slow the next.
void removeTree(const std::string& folder);

// The headless window started in `folder` (a lettered path), with dialogs
// answered from a queue and no players unless a backend is given.
class Window : public fmtest::WindowRig {
 public:
  Window(const platform::DriveTable& drives, const std::string& folder,
         media::Backend* backend = nullptr);
  // Points the destination pane at `folder` (a lettered path).
  void destination(const std::string& folder);
};

// The printed table: one row per figure beside the tool a user would compare with.
class Table {
 public:
  // `maxRatio` > 0: the yardstick the ratio must stay under.
  void add(std::string figure, double ours, std::string unit, std::string tool, double theirs,
           double maxRatio = 0);
  // A figure whose yardstick is a bound on its own value (`maxOurs`, in its
  // unit), printed beside the tool's figure of the same kind.
  void addBounded(std::string figure, double ours, std::string unit, std::string tool,
                  double theirs, double maxOurs);
  void note(std::string line) { notes_.push_back(std::move(line)); }
  void print() const;

 private:
  struct Row {
    std::string figure, unit, tool;
    double ours, theirs, maxRatio;
    bool bounded = false;  // maxRatio bounds `ours` itself
  };
  std::vector<Row> rows_;
  std::vector<std::string> notes_;
};

}  // namespace bench
