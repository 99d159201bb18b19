// Alphabetical order: the table of orderings per locale, and the locale the
// environment names.
#include "platform/collation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Collator;

// label names the case, locale goes to Collator, and given is sorted and compared with sorted.
struct OrderCase {
  const char* label;
  const char* locale;
  std::vector<std::string> given;
  std::vector<std::string> sorted;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.label;
}

class Order : public ::testing::TestWithParam<OrderCase> {};

// sortAlphabetically takes a projection that returns each element's name by reference. The loops
// also require compare to agree in sign with a comparison of keys for every ordered pair,
// including a name with itself.
TEST_P(Order, SortsByKeysMadeOncePerName) {
  const Collator collator(GetParam().locale);
  std::vector<std::string> names = GetParam().given;
  platform::sortAlphabetically(
      names, [](const std::string& n) -> const std::string& { return n; }, collator);
  EXPECT_EQ(names, GetParam().sorted);
  // Comparing two names gives the order of their keys.
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const std::string& a : GetParam().given) {
    for (const std::string& b : GetParam().given) {
      EXPECT_EQ(sign(collator.compare(a, b)), sign(collator.key(a).compare(collator.key(b))))
          << a << " / " << b;
    }
  }
}

// In the last case, "a\xc3", "a\xe2\x82" and "a\xef\xbf\xbd" all read as a followed by U+FFFD, so
// they tie and then fall back to byte order: 0xc3 < 0xe2 < 0xef. "a\xc3z" follows them because it
// is longer, and "ab" comes first because b sorts before U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Table, Order,
    ::testing::Values(
        OrderCase{"accents_among_their_letters",
                  "fr",
                  {"Zoé", "été", "fable", "Étage", "ecole"},
                  {"ecole", "Étage", "été", "fable", "Zoé"}},
        OrderCase{
            "accented_capital_before_f", "fr", {"fichiers", "Écrits"}, {"Écrits", "fichiers"}},
        // Names equal but for case tie on their bytes, so identical ones stand together.
        OrderCase{"case_ignored_then_bytes",
                  "fr",
                  {"readme", "b", "README", "A", "Readme", "a", "readme"},
                  {"A", "a", "b", "README", "Readme", "readme", "readme"}},
        OrderCase{"prefix_first", "fr", {"abc", "ABCD", "ab", ""}, {"", "ab", "abc", "ABCD"}},
        OrderCase{
            "basket_paths",
            "fr",
            {"c:\\docs\\zoé.txt", "c:\\docs\\Étage.txt", "c:\\a\\z.txt", "c:\\docs\\ecole.txt"},
            {"c:\\a\\z.txt", "c:\\docs\\ecole.txt", "c:\\docs\\Étage.txt", "c:\\docs\\zoé.txt"}},
        // The language's own alphabet: in Swedish å and ä follow z.
        OrderCase{"swedish_letters_after_z",
                  "sv_SE.UTF-8",
                  {"Åsa", "Zoé", "Anna", "Ärta"},
                  {"Anna", "Zoé", "Åsa", "Ärta"}},
        OrderCase{"german_umlaut_among_a",
                  "de_DE.UTF-8@euro",
                  {"Zoé", "Äpfel", "Apfel", "Arzt"},
                  {"Apfel", "Äpfel", "Arzt", "Zoé"}},
        OrderCase{"unknown_locale_common_order", "xx_YY", {"été", "f", "e"}, {"e", "été", "f"}},
        // Bytes that are not UTF-8 still give a key, and distinct names stay distinct.
        OrderCase{"not_utf8", "fr", {"b", "a\xff", "a", "a\xfe"}, {"a", "a\xfe", "a\xff", "b"}},
        // A cut sequence reads as the replacement character it would be written as.
        OrderCase{"cut_sequence_as_replacement",
                  "fr",
                  {"a\xef\xbf\xbd", "a\xc3", "a\xe2\x82", "a\xc3z", "ab"},
                  {"ab", "a\xc3", "a\xe2\x82", "a\xef\xbf\xbd", "a\xc3z"}}));

// A long list has its keys made on several cores: the order is the one its
// names compare in, equal names keeping their places.
TEST(LongList, SortsAsItsNamesCompare) {
  // Because 7 leaves 1 modulo 6, the stem index equals i % 6, and "été" appears twice among the
  // stems. For example, i = 5 gives "été595". Many names are therefore equal, and the int records
  // each one's original place.
  const Collator collator("fr");
  std::vector<std::pair<std::string, int>> items;
  const char* stems[] = {"été", "Etage", "ecole", "zoé", "Fable", "été"};
  for (int i = 0; i < 30000; ++i) {
    items.emplace_back(std::string(stems[(i * 7) % 6]) + std::to_string((i * 7919) % 1000), i);
  }
  platform::sortAlphabetically(
      items, [](const auto& item) -> const std::string& { return item.first; }, collator);
  // Each neighbour must be strictly ordered, or equal with its earlier original index first, which
  // checks that the sort is stable.
  for (std::size_t i = 1; i < items.size(); ++i) {
    const int order = collator.compare(items[i - 1].first, items[i].first);
    ASSERT_TRUE(order < 0 || (order == 0 && items[i - 1].second < items[i].second)) << i;
  }
}

// A null variable means unset; locale is what collationLocale must return.
struct EnvCase {
  const char* label;
  const char* lcAll;
  const char* lcCollate;
  const char* lang;
  const char* locale;
};

void PrintTo(const EnvCase& c, std::ostream* os) {
  *os << c.label;
}

class Environment : public ::testing::TestWithParam<EnvCase> {
 protected:
  // Its order matches the indices of saved_ used in TearDown.
  static constexpr const char* kNames[] = {"LC_ALL", "LC_COLLATE", "LANG"};
  // Saves each variable, keeping absent distinct from empty, so that TearDown restores the process
  // environment and no case leaks into later tests.
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < saved_.size(); ++i)
      put(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  // A null value removes the variable instead of setting it to an empty string.
  static void put(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

TEST_P(Environment, NamesTheLocaleOfTheOrder) {
  const EnvCase& c = GetParam();
  put("LC_ALL", c.lcAll);
  put("LC_COLLATE", c.lcCollate);
  put("LANG", c.lang);
  EXPECT_EQ(platform::collationLocale(), c.locale);
}

// LC_ALL wins over LC_COLLATE, which wins over LANG, and empty values count as unset. When nothing
// is set, "fr" is the result; a C or POSIX locale also gives "fr", even when POSIX in LC_ALL hides
// the other variables.
INSTANTIATE_TEST_SUITE_P(
    Table, Environment,
    ::testing::Values(EnvCase{"nothing_set", nullptr, nullptr, nullptr, "fr"},
                      EnvCase{"c_locale", nullptr, nullptr, "C.UTF-8", "fr"},
                      EnvCase{"lang", nullptr, nullptr, "sv_SE.UTF-8", "sv_SE.UTF-8"},
                      EnvCase{"collate_over_lang", nullptr, "de_DE.UTF-8", "sv_SE.UTF-8",
                              "de_DE.UTF-8"},
                      EnvCase{"empty_is_unset", "", "", "de_DE.UTF-8", "de_DE.UTF-8"},
                      EnvCase{"all_over_the_rest", "POSIX", "de_DE.UTF-8", "sv_SE.UTF-8", "fr"}));

}  // namespace
