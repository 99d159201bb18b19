#include "platform/text.h"

#include <algorithm>

namespace platform {
namespace {

unsigned char foldAZ(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

}  // namespace

std::string lowerAZ(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    c = static_cast<char>(foldAZ(c));
  }
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return foldAZ(x) == foldAZ(y); });
}

bool hasExtension(std::string_view name, std::string_view ext) {
  if (name.size() < 4) {
    return false;
  }
  return name.substr(name.size() - 4).substr(0, ext.size()) == ext;
}

std::string pathWithBackslash(std::string_view directory) {
  if (directory.size() == 3) {
    return std::string(directory);
  }
  return std::string(directory) + "\\";
}

}  // namespace platform
