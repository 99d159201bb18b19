// Names for test output: a parameterised test's case printed by its `name`
// member, and the name a table gives a value.
#pragma once

#include <cstddef>
#include <ostream>
#include <utility>

namespace fmtest {

// Bring it in beside the cases (`using fmtest::PrintTo;` in their namespace)
// so that GoogleTest finds it.
template <typename Case>
requires requires(const Case& c, std::ostream& os) {
  os << c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The name that `rows` ({value, name} pairs) give `value`, or `otherwise`.
template <typename T, std::size_t N>
const char* nameIn(const std::pair<T, const char*> (&rows)[N], T value,
                   const char* otherwise = "") {
  for (const auto& [v, name] : rows) {
    if (v == value)
      return name;
  }
  return otherwise;
}

}  // namespace fmtest
