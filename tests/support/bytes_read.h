// The bytes this process has read so far (rchar of /proc/self/io): a test
// compares the figure before and after a step to check that a file refused
// from its size or header was not read.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace fmtest {

inline std::uint64_t bytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:")
      return value;
  }
  return 0;
}

}  // namespace fmtest
