// What the user would see, as "Component.Property = value" lines in design order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/form.h"

namespace scenario {

using Lines = std::vector<std::pair<std::string, std::string>>;

// The whole window's state, one property a line.
Lines dumpForm(TForm1& form);

// Every menu, item by item: "PopupMenu1 on dir1", then "  Name | Caption | Handler".
std::vector<std::string> listMenus(TForm1& form);

// A player's mode as scripts name it: closed, stopped, playing, paused.
std::string modeText(vcl::TMPModes mode);

// "True"/"False".
inline std::string boolText(bool v) {
  return v ? "True" : "False";
}

}  // namespace scenario
