/*
 * Supplies the benchmark's shared tools: timing steps with a discarded warm-up run, starting
 * programs with posix_spawnp, reading a child's peak memory through GNU time, making and removing
 * fixture folders, and printing a results table. `medianMs`, `inTurnMs` and `pairedMs` all go
 * through `timeOnce`, and commands reach that clock through `commandStep`, which calls `spawn`,
 * which calls `launch` and then `waitFor`. `Table` collects rows through `add` and `addBounded`,
 * echoing each one to stderr as it arrives. `print` then writes all rows and notes to stdout
 * together.
 */
#include "bench/harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

extern char** environ;

namespace bench {

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the samples by value so that sorting leaves the caller's vector untouched. An odd count
// gives the middle sample; an even count gives the mean of the two middle ones, so {4,1,3,2} sorts
// to 1,2,3,4 and gives (2+3)/2 = 2.5.
double median(std::vector<double> samples) {
  if (samples.empty())
    return 0;
  std::sort(samples.begin(), samples.end());
  const std::size_t mid = samples.size() / 2;
  return samples.size() % 2 == 1 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
}

namespace {

// Only `timed` falls inside the clock. `prepare` and `cleanup` are optional and run on every call,
// including the warm-up.
double timeOnce(const Step& step) {
  if (step.prepare)
    step.prepare();
  const auto start = Clock::now();
  step.timed();
  const double ms = msSince(start);
  if (step.cleanup)
    step.cleanup();
  return ms;
}

}  // namespace

// Runs the step `runs`+1 times and drops run 0, so `runs` = 5 gives six runs and the median of the
// last five. With `runs` = 0 nothing is kept and the result is 0.
double medianMs(int runs, const Step& step) {
  std::vector<double> samples;
  for (int run = 0; run <= runs; ++run) {
    const double ms = timeOnce(step);
    if (run > 0)
      samples.push_back(ms);
  }
  return median(samples);
}

// Steps are interleaved within each run (step 0, step 1, … then the next run), so drift in machine
// speed lands on every step alike. Run 0 of each step is dropped.
std::vector<double> inTurnMs(int runs, const std::vector<Step>& steps) {
  std::vector<std::vector<double>> samples(steps.size());
  for (int run = 0; run <= runs; ++run) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const double ms = timeOnce(steps[i]);
      if (run > 0)
        samples[i].push_back(ms);
    }
  }
  std::vector<double> medians;
  for (auto& s : samples)
    medians.push_back(median(std::move(s)));
  return medians;
}

Paired pairedMs(int runs, const Step& first, const Step& second) {
  const std::vector<double> m = inTurnMs(runs, {first, second});
  return {m[0], m[1]};
}

// `argv` is captured by value because the returned Step can outlive the caller's vector. A failing
// command only prints a warning; its time still counts as a sample.
Step commandStep(const std::vector<std::string>& argv, const std::function<void()>& prepare,
                 const std::function<void()>& cleanup) {
  return {prepare,
          [argv] {
            if (spawn(argv).status != 0)
              std::cerr << "warning: " << argv[0] << " failed\n";
          },
          cleanup};
}

Launched launch(const std::vector<std::string>& argv, bool captureOutput,
                const std::vector<std::string>& extraEnv) {
  Launched launched;
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Copies the extra variables so `data()` gives writable `char*` pointers for the spawn call;
  // those pointers live only as long as this function.
  std::vector<std::string> envText(extraEnv);
  std::vector<char*> env;
  // A variable given here replaces the benchmark's own of that name.
  auto given = [&](std::string_view entry) {
    // With no '=' in the entry, the whole entry is taken as the name. A match needs the exact name
    // followed by '=', so "PATH=/x" replaces PATH but leaves PATHEXT alone.
    const std::string_view name = entry.substr(0, entry.find('='));
    return std::any_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& e) {
      return e.size() > name.size() && e.compare(0, name.size(), name) == 0 &&
             e[name.size()] == '=';
    });
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!given(*e))
      env.push_back(*e);
  }
  for (auto& e : envText)
    env.push_back(e.data());
  env.push_back(nullptr);

  int pipeFds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe is close-on-exec. The dup2 onto stdout still reaches the child, because a duplicated
  // descriptor does not keep that flag. If capture is off or pipe2 fails, stdout goes to /dev/null
  // and `output` stays -1.
  if (captureOutput && pipe2(pipeFds, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // The clock starts before the spawn, so every time measured from `start` includes process
  // creation and exec.
  launched.start = Clock::now();
  const int rc = posix_spawnp(&launched.pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end so that reads see end-of-file once the child and its
  // descendants close stdout.
  if (pipeFds[1] >= 0)
    close(pipeFds[1]);
  if (rc != 0) {
    std::cerr << "cannot run " << argv[0] << "\n";
    if (pipeFds[0] >= 0)
      close(pipeFds[0]);
    launched.pid = -1;
    return launched;
  }
  launched.output = pipeFds[0];
  return launched;
}

// Waits again when a signal interrupts the wait. A child killed by a signal reports -1 rather than
// an exit code.
int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Spawned spawn(const std::vector<std::string>& argv, bool captureOutput,
              const std::vector<std::string>& extraEnv) {
  Spawned result;
  const Launched launched = launch(argv, captureOutput, extraEnv);
  if (launched.pid < 0)
    return result;
  // Output is drained to end-of-file before waiting, so a child that fills the pipe cannot stall
  // while the parent sits in waitpid. The reported time therefore includes this reading.
  if (launched.output >= 0) {
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(launched.output, buf, sizeof buf)) > 0)
      result.output.append(buf, static_cast<std::size_t>(n));
    close(launched.output);
  }
  result.status = waitFor(launched.pid);
  result.ms = msSince(launched.start);
  return result;
}

long peakKiB(const std::vector<std::string>& argv) {
  // The report file is made uniquely and closed at once; GNU time reopens it by name through -o.
  char report[] = "/tmp/fm-bench-peak-XXXXXX";
  const int fd = mkstemp(report);
  if (fd < 0)
    return 0;
  close(fd);
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report};
  timed.insert(timed.end(), argv.begin(), argv.end());
  spawn(timed);
  // The figure is the report's last line; a program that failed (a refused
  // picture) has a line about its status before it.
  long kib = 0;
  if (FILE* f = std::fopen(report, "r")) {
    char line[256];
    // Keeps the last line that starts with a number. A status line such as "Command exited with
    // non-zero status 1" parses no digits, so `end == line` skips it, and a report with no number
    // leaves 0.
    while (std::fgets(line, sizeof line, f) != nullptr) {
      char* end = nullptr;
      const long value = std::strtol(line, &end, 10);
      if (end != line)
        kib = value;
    }
    std::fclose(f);
  }
  std::remove(report);
  return kib;
}

double commandMs(int runs, const std::vector<std::string>& argv,
                 const std::function<void()>& prepare, const std::function<void()>& cleanup) {
  return medianMs(runs, commandStep(argv, prepare, cleanup));
}

double percentile(std::vector<double> samples, double p) {
  if (samples.empty())
    return 0;
  std::sort(samples.begin(), samples.end());
  // Nearest rank: with 150 samples and p = 99, ceil(148.5) = 149, so the 149th smallest sample is
  // returned. The clamp makes p = 0 give the smallest sample and p above 100 give the largest.
  const auto rank =
      static_cast<std::size_t>(std::ceil(p / 100 * static_cast<double>(samples.size())));
  return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

void makeFiles(const std::string& folder, int count, std::size_t bytes) {
  std::filesystem::create_directories(folder);
  std::string data(bytes, 'x');
  for (int i = 0; i < count; ++i) {
    char name[32];
    // "%05d" pads to five digits, so file 42 becomes "/Data_00042.Dat"; counts past 99999 simply
    // grow wider.
    std::snprintf(name, sizeof name, "/Data_%05d.Dat", i);
    const std::string path = folder + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed open or short write is reported, and the loop goes on to the remaining files.
    if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
      std::perror(path.c_str());
    }
    if (fd >= 0)
      close(fd);
  }
}

void makeSettledFolder(const std::string& folder) {
  std::filesystem::create_directories(folder);
  // 60 ms clears the 50 ms window described in the header with 10 ms to spare.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

int countFiles(const std::string& folder) {
  int n = 0;
  std::error_code ec;
  // Passing the error code turns a missing or unreadable folder into a count of 0 instead of an
  // exception.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    if (e.is_regular_file(ec))
      ++n;
  }
  return n;
}

void removeTree(const std::string& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  // Flushes the whole system, not just this tree.
  sync();
}

Window::Window(const platform::DriveTable& drives, const std::string& folder,
               media::Backend* backend)
    : WindowRig(drives) {
  dialogs().onProblem = [](const std::string& problem) {
    std::cerr << "dialog: " << problem << "\n";
  };
  // A failed start is only reported; the window object is still built.
  if (start(folder, backend) != platform::kOk)
    std::cerr << "cannot enter " << folder << "\n";
}

void Window::destination(const std::string& folder) {
  user([&] { form().dir2.SetDirectory(folder); });
}

// Each row is echoed to stderr as soon as it is added, so progress shows during long runs; stdout
// gets the full table only from `print`.
void Table::add(std::string figure, double ours, std::string unit, std::string tool, double theirs,
                double maxRatio) {
  std::fprintf(stderr, "%s: %.1f %s (%s %.1f)\n", figure.c_str(), ours, unit.c_str(), tool.c_str(),
               theirs);
  rows_.push_back({std::move(figure), std::move(unit), std::move(tool), ours, theirs, maxRatio});
}

void Table::addBounded(std::string figure, double ours, std::string unit, std::string tool,
                       double theirs, double maxOurs) {
  add(std::move(figure), ours, std::move(unit), std::move(tool), theirs, maxOurs);
  // Reuses `maxRatio` to hold the absolute bound; `bounded` switches `print` from checking the
  // ratio to checking `ours` itself.
  rows_.back().bounded = true;
}

void Table::print() const {
  std::printf("\n%-52s %11s  %-34s %11s %7s  %s\n", "figure", "ours", "compared with", "theirs",
              "ratio", "yardstick");
  for (const Row& r : rows_) {
    // When the tool figure is missing or zero, the ratio is 0 and the row prints blank tool
    // columns. For example, ours 120 ms against theirs 300 ms gives 0.40x, which meets a 0.5
    // yardstick.
    const double ratio = r.theirs > 0 ? r.ours / r.theirs : 0;
    std::string verdict;
    if (r.maxRatio > 0) {
      char buf[48];
      if (r.bounded) {
        std::snprintf(buf, sizeof buf, "ours <= %.1f %s %s", r.maxRatio, r.unit.c_str(),
                      r.ours <= r.maxRatio ? "met" : "MISSED");
      } else {
        std::snprintf(buf, sizeof buf, "<= %.1fx %s", r.maxRatio,
                      ratio <= r.maxRatio ? "met" : "MISSED");
      }
      verdict = buf;
    }
    if (r.theirs <= 0) {
      std::printf("%-52s %8.1f %-2s  %-34s %11s %7s  %s\n", r.figure.c_str(), r.ours,
                  r.unit.c_str(), "", "", "", verdict.c_str());
      continue;
    }
    std::printf("%-52s %8.1f %-2s  %-34s %8.1f %-2s %6.2fx  %s\n", r.figure.c_str(), r.ours,
                r.unit.c_str(), r.tool.c_str(), r.theirs, r.unit.c_str(), ratio, verdict.c_str());
  }
  // Ends with the core count, followed by any notes collected during measurement.
  std::printf("\ncores: %u\n", std::thread::hardware_concurrency());
  for (const auto& n : notes_)
    std::printf("%s\n", n.c_str());
}

}  // namespace bench
