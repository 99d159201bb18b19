#include "bench/outside.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "bench/harness.h"
#include "gui/first_paint.h"

namespace bench {
namespace {

// A field of a running process's status in KiB ("VmHWM", "VmRSS"; 0 when it
// cannot be read).
double statusKiB(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string key = field + ":";
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0)
      return std::atof(line.c_str() + key.size());
  }
  return 0;
}

// The program's output, read line by line for its marks.
class Marks {
 public:
  explicit Marks(int fd) : fd_(fd) {}
  // Reads until a whole line starting with `mark` has come: the process
  // number on it (0 without one), or -1 when the output ended or the time ran
  // out first. Lines after it wait for the next call.
  pid_t await(const std::string& mark, int timeoutS) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutS);
    for (;;) {
      for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (line.rfind(mark, 0) == 0)
          return static_cast<pid_t>(std::atol(line.c_str() + mark.size()));
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0)
        return -1;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0)
        continue;
      char buf[512];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0)
        return -1;
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  std::string pending_;
};

// Measures the act that follows the first mark (ProgramRun::then) in `m`.
void measureAct(const ProgramRun& run, Marks& marks, pid_t program, int timeoutS, Measured& m) {
  const auto first = Clock::now();
  // The program acts gui::kShowAfterMs after its mark; what it holds is read
  // before that.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  m.beforeKiB = statusKiB(program, "VmRSS");
  if (marks.await(run.then, timeoutS) < 0) {
    std::cerr << "warning: " << run.argv[0] << " never printed " << run.then << "\n";
    return;
  }
  m.ms = msSince(first) - gui::kShowAfterMs;
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  m.peakKiB = statusKiB(program, "VmHWM");
  m.ok = m.beforeKiB > 0 && m.peakKiB > 0;
}

}  // namespace

Measured runProgram(const ProgramRun& run, int timeoutS) {
  std::vector<std::string> env = {"FM_BENCH_MARK=1"};
  if (!run.then.empty())
    env.push_back("FM_BENCH_SHOW=1");
  env.insert(env.end(), run.env.begin(), run.env.end());
  Measured m;
  const Launched launched = launch(run.argv, true, env);
  if (launched.pid < 0)
    return m;
  Marks marks(launched.output);
  const pid_t marked = marks.await("first-paint", timeoutS);
  m.ms = msSince(launched.start);
  const pid_t program = marked > 0 ? marked : launched.pid;
  if (marked < 0) {
    std::cerr << "warning: " << run.argv[0] << " showed no painted window\n";
  } else if (!run.then.empty()) {
    measureAct(run, marks, program, timeoutS, m);
  } else {
    // What the window does right after its first painting counts too.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    m.peakKiB = statusKiB(program, "VmHWM");
    m.ok = m.peakKiB > 0;
  }
  kill(program, SIGTERM);
  if (program != launched.pid)
    kill(launched.pid, SIGTERM);
  close(launched.output);
  waitFor(launched.pid);
  return m;
}

Measured runTool(const std::vector<std::string>& argv, bool peak) {
  Measured m;
  const Spawned s = spawn(argv);
  m.ms = s.ms;
  m.ok = s.status == 0;
  if (peak)
    m.peakKiB = static_cast<double>(peakKiB(argv));
  return m;
}

RowResult measureRow(const ProgramRow& row, int runs, Table& table) {
  std::vector<double> oursMs, oursKiB, oursBeforeKiB, oursAddedKiB, toolMs, toolKiB;
  int failures = 0;
  for (int run = 0; run <= runs; ++run) {
    const Measured ours = runProgram(row.ours);
    const Measured tool = runTool(row.tool, row.memory);
    failures += ours.ok ? 0 : 1;
    if (run == 0 || !ours.ok)
      continue;
    oursMs.push_back(ours.ms);
    oursKiB.push_back(ours.peakKiB);
    oursBeforeKiB.push_back(ours.beforeKiB);
    oursAddedKiB.push_back(ours.peakKiB - ours.beforeKiB);
    toolMs.push_back(tool.ms);
    toolKiB.push_back(tool.peakKiB);
  }
  if (failures > 0)
    table.note("warning: " + row.figure + ": " + std::to_string(failures) + " failed run(s)");
  RowResult r;
  r.ours = {.ms = median(oursMs),
            .peakKiB = median(oursKiB),
            .beforeKiB = median(oursBeforeKiB),
            .ok = !oursMs.empty()};
  r.tool = {.ms = median(toolMs), .peakKiB = median(toolKiB), .ok = true};
  table.add(row.figure, r.ours.ms, "ms", row.toolName, r.tool.ms, row.timeYardstick);
  if (!row.memory)
    return r;
  if (row.ours.then.empty()) {
    table.add("  peak memory", r.ours.peakKiB / 1024, "MB", row.toolName + " (max RSS)",
              r.tool.peakKiB / 1024, row.memoryYardstick);
  } else {
    table.addBounded("  peak memory above what it held before", median(oursAddedKiB) / 1024, "MB",
                     row.toolName + " (max RSS)", r.tool.peakKiB / 1024, row.addedMiBBound);
  }
  return r;
}

}  // namespace bench
