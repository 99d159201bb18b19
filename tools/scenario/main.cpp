// scenario FILE.scn: runs the headless window from a script.
#include <fstream>
#include <iostream>

#include "tools/scenario/driver.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: scenario FILE.scn\n";
    return 2;
  }
  std::ifstream script(argv[1], std::ios::binary);
  if (!script) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 2;
  }
  scenario::Driver driver;
  return driver.run(script);
}
