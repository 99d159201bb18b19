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

int compareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = foldAZ(a[i]);
    const unsigned char y = foldAZ(b[i]);
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  if (a.size() != b.size()) {
    return a.size() < b.size() ? -1 : 1;
  }
  // Equal but for case: plain byte order keeps the order total and stable.
  return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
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
