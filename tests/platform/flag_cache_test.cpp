// The stored-flag cache: what it answers for a file at a given ctime,
// whether the file carries flags or none, before and after its files known
// bare move to their compact tables.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/detail.h"

namespace {

using platform::detail::FlagCache;

struct stat file(dev_t dev, ino_t ino, time_t ctime) {
  struct stat st {};
  st.st_dev = dev;
  st.st_ino = ino;
  st.st_ctim = {ctime, 5};
  return st;
}

constexpr timespec kNow{1000000, 0};

// Enough bare files, put in a scattered order, that most are in the tables.
TEST(FlagCache, AnswersForTheCtimeItKnowsWhereverTheFileIsKept) {
  FlagCache cache;
  constexpr ino_t kFiles = 20000;
  for (ino_t i = 0; i < kFiles; ++i) {
    const ino_t ino = (i * 7919) % kFiles + 1;
    cache.put(file(1, ino, 100), std::nullopt, false, kNow);
  }
  cache.put(file(2, 5, 100), 0x2u, true, kNow);          // flags, another device
  cache.put(file(1, 7, 200), 0x4u, true, kNow);          // a bare file got flags since
  cache.put(file(1, 9, 300), std::nullopt, true, kNow);  // unreadable, not bare
  cache.put(file(1, kFiles + 1, 1000000), std::nullopt, false, kNow);  // too new to keep

  struct Case {
    const char* what;
    struct stat st;
    bool found;
    std::optional<std::uint32_t> stored;
    bool bare;
  };
  const Case cases[] = {
      {"bare", file(1, 1, 100), true, std::nullopt, true},
      {"bare, last inode", file(1, kFiles, 100), true, std::nullopt, true},
      {"bare, ctime moved", file(1, 1, 101), false, std::nullopt, false},
      {"same inode, other device", file(3, 1, 100), false, std::nullopt, false},
      {"never seen", file(1, kFiles + 5, 100), false, std::nullopt, false},
      {"flags", file(2, 5, 100), true, 0x2u, false},
      {"flags since bare", file(1, 7, 200), true, 0x4u, false},
      {"its bare ctime no longer counts", file(1, 7, 100), false, std::nullopt, false},
      {"unreadable", file(1, 9, 300), true, std::nullopt, false},
      {"too new", file(1, kFiles + 1, 1000000), false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::optional<std::uint32_t> stored;
    EXPECT_EQ(cache.find(c.st, stored), c.found) << c.what;
    EXPECT_EQ(stored, c.stored) << c.what;
    EXPECT_EQ(cache.knownBare(c.st), c.bare) << c.what;
  }

  // Bare again, then settled among the others: the newest ctime counts.
  cache.wrote(file(1, 7, 400), std::nullopt, false);
  for (ino_t i = 0; i < 5000; ++i) {
    cache.wrote(file(4, i + 1, 100), std::nullopt, false);
  }
  EXPECT_TRUE(cache.knownBare(file(1, 7, 400)));
  EXPECT_FALSE(cache.knownBare(file(1, 7, 200)));
  EXPECT_TRUE(cache.knownBare(file(1, 1, 100)));
  EXPECT_TRUE(cache.knownBare(file(4, 5000, 100)));
}

}  // namespace
