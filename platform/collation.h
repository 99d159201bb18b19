// Alphabetical order in the user's language, without regard to letter case:
// accented letters stand among their base letters (ecole, Étage, été, fable,
// Zoé). A sort compares byte strings made once per name, never the names.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct UCollator;

namespace platform {

// The locale whose order the lists follow: the first of LC_ALL, LC_COLLATE
// and LANG that is set, as the C library reads them. A locale that names no
// language ("C", "POSIX", or nothing at all) gives French, the language the
// program speaks: its user expects é among the e, which byte order would put
// after z.
std::string collationLocale();

class Collator {
 public:
  // An ICU locale name or a POSIX one ("sv_SE.UTF-8"); unknown ones fall back
  // to the common order of all languages.
  explicit Collator(const std::string& locale);
  ~Collator();
  Collator(const Collator&) = delete;
  Collator& operator=(const Collator&) = delete;

  // The sort key of a UTF-8 name: two keys compare (as std::string does) as
  // the names do alphabetically. Case is ignored; names equal but for case
  // are ordered by their bytes, so that only identical names tie. Bytes that
  // are not UTF-8 count as a replacement character. Safe from any thread.
  std::string key(std::string_view name) const;
  // Appends the key of `name` without the name's own bytes to `out`: keys
  // of different names compare as the names do except where they tie, which
  // only the names' bytes then break.
  void appendKey(std::string_view name, std::string& out) const;
  // Below zero, zero or above as `a` sorts before, with or after `b`: the
  // order of their keys, without making them. A few comparisons cost less
  // than two keys, so lists that add names one by one compare them.
  int compare(std::string_view a, std::string_view b) const;

 private:
  UCollator* collator_;
};

// The collator of the user's locale (collationLocale()), made at first use.
const Collator& userCollator();

// Runs `work` on the parts [begin, end) of [0, count): on the calling thread
// alone for a few thousand, else spread over the cores.
void inParts(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work);

// The order of `count` names alphabetically: the index of the first name,
// then of the second, and so on; identical names keep their order. One key a
// name, without the name itself, all in one block of bytes a part (made on
// several cores for long lists), so a million names take about 35 bytes each
// while they are sorted.
std::vector<std::uint32_t> alphabeticalOrder(
    std::size_t count, const std::function<std::string_view(std::size_t)>& name,
    const Collator& collator = userCollator());

// Sorts `items` alphabetically by `name(item)` (alphabeticalOrder).
template <class T, class Name>
void sortAlphabetically(std::vector<T>& items, Name name,
                        const Collator& collator = userCollator()) {
  std::vector<std::uint32_t> from = alphabeticalOrder(
      items.size(), [&](std::size_t i) -> std::string_view { return name(items[i]); }, collator);
  // The items go to their places in turn, following each cycle of the
  // order, so that no second list of them is ever held.
  for (std::size_t start = 0; start < from.size(); ++start) {
    if (from[start] == start) {
      continue;
    }
    T held = std::move(items[start]);
    std::size_t at = start;
    while (from[at] != start) {
      const std::size_t next = from[at];
      items[at] = std::move(items[next]);
      from[at] = static_cast<std::uint32_t>(at);
      at = next;
    }
    items[at] = std::move(held);
    from[at] = static_cast<std::uint32_t>(at);
  }
}

}  // namespace platform
