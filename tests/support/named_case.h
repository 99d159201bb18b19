// A parameterised test's case printed by its `name` member, in the test's
// name and in failures. Bring it in beside the cases (`using fmtest::PrintTo;`
// in their namespace) so that GoogleTest finds it.
#pragma once

#include <ostream>

namespace fmtest {

template <typename Case>
  requires requires(const Case& c, std::ostream& os) { os << c.name; }
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace fmtest
