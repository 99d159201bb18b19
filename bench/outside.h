// The real program measured from outside, as a user meets it: started by its
// command, timed from exec until it says its window is painted, its peak
// memory read from the kernel; each run in turn with the tool a user would
// compare it with.
#pragma once

#include <string>
#include <vector>

namespace bench {

class Table;

// One start of the real program. It is told FM_BENCH_MARK=1 and prints
// "first-paint PID" once its window is on screen and painted with its lists
// filled; the time is from exec to that line, the peak its VmHWM a moment
// later (the process PID names, whatever launcher stood between). It is then
// ended.
// With `then` ("shown"), a mark the program prints after acting in its
// window (FM_BENCH_SHOW=1 shows the source list's current file, see
// gui/first_paint.h): the run reads what the program holds (VmRSS) 250 ms
// after the first mark, before it acts, and its peak 250 ms after the second;
// the time is that of the act, from its start to the second mark.
struct ProgramRun {
  std::vector<std::string> argv;
  std::vector<std::string> env;  // "NAME=value", added to the benchmark's own
  std::string then;
};

struct Measured {
  double ms = 0;
  double peakKiB = 0;
  double beforeKiB = 0;  // with ProgramRun::then: held before the act
  bool ok = false;
};

// One run of the program (see ProgramRun); not ok when it ended, or printed no
// mark within `timeoutS` seconds.
Measured runProgram(const ProgramRun& run, int timeoutS = 300);
// One run of a tool to its end, its output thrown away: the time of a plain
// start, and, when `peak`, its peak memory from a second start under GNU time
// (started straight from the benchmark, the kernel counts the benchmark's own
// peak in its figure).
Measured runTool(const std::vector<std::string>& argv, bool peak);

// A figure of the real program beside a tool, both run in turn (ours, the
// tool, ours, the tool ...), the first pair only warming the caches. Prints a
// time row and, with `memory`, a peak memory row. A yardstick is the largest
// ratio allowed (0: none).
struct ProgramRow {
  std::string figure;  // "start-up in 100,000 files"
  ProgramRun ours;
  std::vector<std::string> tool;  // run to its end
  std::string toolName;           // "ls -l"
  bool memory = true;
  double timeYardstick = 0;
  double memoryYardstick = 0;
  // With ours.then: the memory row is the peak after the act less what the
  // program held before it, at most this many MiB (0: no bound).
  double addedMiBBound = 0;
};

// The medians of each side.
struct RowResult {
  Measured ours, tool;
};
RowResult measureRow(const ProgramRow& row, int runs, Table& table);

}  // namespace bench
