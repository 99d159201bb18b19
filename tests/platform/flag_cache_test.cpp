// The stored-flag cache: what it answers for a file at a given ctime,
// whether the file carries flags or none, before and after its files known
// bare move to their compact tables.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/detail.h"

namespace {

using platform::detail::FlagCache;
using platform::detail::FlagRead;

struct stat file(dev_t dev, ino_t ino, time_t ctime) {
  struct stat st {};
  st.st_dev = dev;
  st.st_ino = ino;
  st.st_ctim = {ctime, 5};
  return st;
}

constexpr timespec kNow{1000000, 0};

void checkKnownFiles(bool batched);

// Enough bare files, put in a scattered order, that most are in the tables;
// put one at a time, or as a folder's read puts them: in batches.
TEST(FlagCache, AnswersForTheCtimeItKnowsWhereverTheFileIsKept) {
  for (const bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "in batches" : "one at a time");
    checkKnownFiles(batched);
  }
}

void checkKnownFiles(bool batched) {
  FlagCache cache;
  constexpr ino_t kFiles = 20000;
  std::vector<FlagRead> batch;
  auto put = [&](const struct stat& st, std::optional<std::uint32_t> stored, bool present) {
    if (!batched) {
      cache.put(st, stored, present, kNow);
      return;
    }
    batch.push_back(FlagRead{st.st_dev, st.st_ino, st.st_ctim, stored, present});
    if (batch.size() == kFiles / 2) {
      cache.putAll(batch, kNow);
      batch.clear();
    }
  };
  for (ino_t i = 0; i < kFiles; ++i) {
    const ino_t ino = (i * 7919) % kFiles + 1;
    put(file(1, ino, 100), std::nullopt, false);
  }
  put(file(2, 5, 100), 0x2u, true);                        // flags, another device
  put(file(1, 7, 200), 0x4u, true);                        // a bare file got flags since
  put(file(1, 9, 300), std::nullopt, true);                // unreadable, not bare
  put(file(1, kFiles + 1, 1000000), std::nullopt, false);  // too new to keep
  cache.putAll(batch, kNow);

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

  // Found bare later by a folder's read: the map's older record goes.
  cache.putAll({FlagRead{1, 9, {400, 5}, std::nullopt, false}}, kNow);
  EXPECT_TRUE(cache.knownBare(file(1, 9, 400)));
  EXPECT_FALSE(cache.knownBare(file(1, 9, 300)));
}

}  // namespace
