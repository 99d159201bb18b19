#include "bench/outside.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "bench/harness.h"

namespace bench {
namespace {

// VmHWM of a running process, in KiB (0 when it cannot be read).
double vmHwmKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::atof(line.c_str() + 6);
  }
  return 0;
}

// Reads the program's output until a whole line starting with "first-paint"
// has come: the process number on it (0 without one), or -1 when the output
// ended or the time ran out first.
pid_t awaitMark(int fd, int timeoutS) {
  std::string pending;
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutS);
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (poll(&p, 1, static_cast<int>(std::max<long long>(left, 1))) <= 0)
      continue;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0)
      return -1;
    pending.append(buf, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
         pending.erase(0, end + 1)) {
      const std::string line = pending.substr(0, end);
      if (line.rfind("first-paint", 0) == 0)
        return static_cast<pid_t>(std::atol(line.c_str() + 11));
    }
  }
  return -1;
}

}  // namespace

Measured runProgram(const ProgramRun& run, int timeoutS) {
  std::vector<std::string> env = {"FM_BENCH_MARK=1"};
  env.insert(env.end(), run.env.begin(), run.env.end());
  Measured m;
  const Launched launched = launch(run.argv, true, env);
  if (launched.pid < 0)
    return m;
  const pid_t marked = awaitMark(launched.output, timeoutS);
  m.ms = msSince(launched.start);
  const pid_t program = marked > 0 ? marked : launched.pid;
  if (marked >= 0) {
    // What the window does right after its first painting counts too.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    m.peakKiB = vmHwmKiB(program);
    m.ok = m.peakKiB > 0;
  } else {
    std::cerr << "warning: " << run.argv[0] << " showed no painted window\n";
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
  std::vector<double> oursMs, oursKiB, toolMs, toolKiB;
  int failures = 0;
  for (int run = 0; run <= runs; ++run) {
    const Measured ours = runProgram(row.ours);
    const Measured tool = runTool(row.tool, row.memory);
    failures += ours.ok ? 0 : 1;
    if (run == 0 || !ours.ok)
      continue;
    oursMs.push_back(ours.ms);
    oursKiB.push_back(ours.peakKiB);
    toolMs.push_back(tool.ms);
    toolKiB.push_back(tool.peakKiB);
  }
  if (failures > 0)
    table.note("warning: " + row.figure + ": " + std::to_string(failures) + " failed run(s)");
  RowResult r;
  r.ours = {median(oursMs), median(oursKiB), !oursMs.empty()};
  r.tool = {median(toolMs), median(toolKiB), true};
  table.add(row.figure, r.ours.ms, "ms", row.toolName, r.tool.ms, row.timeYardstick);
  if (row.memory) {
    table.add("  peak memory", r.ours.peakKiB / 1024, "MB", row.toolName + " (max RSS)",
              r.tool.peakKiB / 1024, row.memoryYardstick);
  }
  return r;
}

}  // namespace bench
