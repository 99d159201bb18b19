// The texts of the count labels.
#pragma once

#include <string>

namespace panes {

// "0 fichier", "1 fichier", "2 fichiers"...
inline std::string filesText(int n) {
  return std::to_string(n) + (n <= 1 ? " fichier" : " fichiers");
}

// The drive root of a pane from its path label: "C:\".
inline std::string paneRoot(const std::string& pathLabel) {
  return pathLabel.empty() ? std::string() : pathLabel.substr(0, 1) + ":\\";
}

}  // namespace panes
