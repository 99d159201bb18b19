// Short forms of the file layer's path values for the tests: a name from the
// disk, a typed one, a new one.
#pragma once

#include <string_view>

#include "platform/filesystem.h"

namespace fmtest {

inline platform::Path disk(std::string_view p) {
  return platform::Path::onDisk(p);
}
inline platform::Path typed(std::string_view p) {
  return platform::Path::typed(p);
}
inline platform::Path fresh(std::string_view p) {
  return platform::Path::newName(p);
}

}  // namespace fmtest
