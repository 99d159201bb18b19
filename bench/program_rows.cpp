#include "bench/program_rows.h"

#include <filesystem>

namespace bench {
namespace {

// "100,000"
std::string thousands(int n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

}  // namespace

std::string listFolder(const ProgramPaths& paths, int n) {
  const std::string folder = paths.lists + "/list" + std::to_string(n);
  return std::filesystem::is_directory(folder) ? folder : "";
}

ProgramRow startUpRow(const ProgramPaths& paths, int n) {
  const std::string folder = listFolder(paths, n);
  ProgramRow row;
  row.figure = "start-up in " + thousands(n) + " files";
  row.ours.argv = {paths.program, folder};
  row.ours.env = {"QT_QPA_PLATFORM=xcb"};
  row.tool = {"ls", "-l", folder};
  row.toolName = "ls -l";
  row.timeYardstick = n >= 100000 ? 0.5 : 0;
  row.memoryYardstick = n >= 1000000 ? 1.0 : 0;
  return row;
}

std::vector<ProgramRow> furtherRows(const ProgramPaths&) {
  // One line a row: rows.push_back(someRow(paths));
  std::vector<ProgramRow> rows;
  return rows;
}

}  // namespace bench
