// The rows of the real program's table (group "program"), each the program
// started by its command beside the tool a user would compare with.
#pragma once

#include <string>
#include <vector>

#include "bench/outside.h"

namespace bench {

// Where the rows find what they start and read.
struct ProgramPaths {
  std::string program;    // the built program
  std::string lists;      // kept folders list0, list10000, list100000, list1000000
  std::string scratch;    // a temporary folder for rows that make files, removed afterwards
  std::string installed;  // the program unpacked from the Debian package ("" when not made)
};

// The folder of `n` empty files that bench/run.sh keeps ("" when not made).
std::string listFolder(const ProgramPaths& paths, int n);

// Start-up of the program in a folder of `n` files beside `ls -l` on it.
ProgramRow startUpRow(const ProgramPaths& paths, int n);

// Further rows, measured after the start-up table, in this order. A row is a
// function of its own below that prepares what it needs under `scratch` and
// returns its ProgramRow; add it to the list in program_rows.cpp.
std::vector<ProgramRow> furtherRows(const ProgramPaths& paths);

// The group "pictures": the program started in a folder holding one picture
// file of tests/support/picture_bombs.h and shown it by the show button; the
// memory the show adds, at most 256 MiB, beside ImageMagick's convert.
std::vector<ProgramRow> pictureRows(const ProgramPaths& paths);

}  // namespace bench
