#include "platform/collation.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace platform {

std::string collationLocale() {
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  const std::string language = name.substr(0, name.find_first_of("_.@"));
  if (language.empty() || language == "C" || language == "POSIX") {
    return "fr";
  }
  return name;
}

Collator::Collator(const std::string& locale) {
  // ICU reads POSIX names once they are put in its own form (sv_SE.UTF-8 -> sv_SE).
  char canonical[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_canonicalize(locale.c_str(), canonical, sizeof canonical, &status);
  if (U_FAILURE(status)) {
    canonical[0] = '\0';
  }
  status = U_ZERO_ERROR;
  collator_ = ucol_open(canonical, &status);
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    collator_ = ucol_open("", &status);
  }
  // Secondary strength: accents count, letter case does not.
  status = U_ZERO_ERROR;
  ucol_setAttribute(collator_, UCOL_STRENGTH, UCOL_SECONDARY, &status);
}

Collator::~Collator() {
  ucol_close(collator_);
}

void Collator::appendKey(std::string_view name, std::string& out) const {
  thread_local std::u16string text;
  text.resize(name.size());  // UTF-16 never needs more units than UTF-8 has bytes
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(text.data(), static_cast<int32_t>(text.size()), &length, name.data(),
                       static_cast<int32_t>(name.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) {
    length = 0;
  }
  const std::size_t at = out.size();
  std::size_t room = std::max<std::size_t>(64, name.size() * 3);
  out.resize(at + room);
  int32_t size =
      ucol_getSortKey(collator_, text.data(), length, reinterpret_cast<uint8_t*>(out.data() + at),
                      static_cast<int32_t>(room));
  if (static_cast<std::size_t>(size) > room) {
    room = static_cast<std::size_t>(size);
    out.resize(at + room);
    size = ucol_getSortKey(collator_, text.data(), length,
                           reinterpret_cast<uint8_t*>(out.data() + at), size);
  }
  out.resize(at + static_cast<std::size_t>(size));
}

std::string Collator::key(std::string_view name) const {
  // The ICU key ends with its only zero byte, so a key that is a prefix of
  // another sorts first; the name's own bytes then break ties.
  std::string result;
  appendKey(name, result);
  result.append(name);
  return result;
}

int Collator::compare(std::string_view a, std::string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult order =
      ucol_strcollUTF8(collator_, a.data(), static_cast<int32_t>(a.size()), b.data(),
                       static_cast<int32_t>(b.size()), &status);
  if (U_SUCCESS(status) && order != UCOL_EQUAL) {
    return order;
  }
  return a.compare(b);  // as the key's trailing bytes break the tie
}

void inParts(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work) {
  // A key takes about a microsecond: below this many a part, starting a
  // thread costs more than it saves.
  constexpr std::size_t kPerThread = 4096;
  const std::size_t parts = std::clamp<std::size_t>(
      count / kPerThread, 1, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> helpers;
  for (std::size_t p = 1; p < parts; ++p) {
    helpers.emplace_back(work, count * p / parts, count * (p + 1) / parts);
  }
  work(0, count / parts);
  for (auto& helper : helpers) {
    helper.join();
  }
}

std::vector<std::uint32_t> alphabeticalOrder(
    std::size_t count, const std::function<std::string_view(std::size_t)>& name,
    const Collator& collator) {
  // Each part of the names keeps its keys in one block: `start[i]` is where
  // the key of name i begins in its part's block. The part that makes the
  // keys also sorts its own names by them, on the same core, so that only
  // the merge of the sorted parts is left to one thread.
  struct Part {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string block;
  };
  std::vector<Part> parts;
  std::vector<std::uint32_t> start(count);
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::mutex partsMutex;
  // Key, then the name's bytes, then the index: only an index equals itself.
  auto before = [&](std::uint32_t a, std::string_view keyA, std::uint32_t b,
                    std::string_view keyB) {
    if (const int byKey = keyA.compare(keyB); byKey != 0) {
      return byKey < 0;
    }
    if (const int byName = name(a).compare(name(b)); byName != 0) {
      return byName < 0;
    }
    return a < b;
  };
  auto keyIn = [&](const Part& part, std::size_t i) {
    const std::size_t end = i + 1 < part.end ? start[i + 1] : part.block.size();
    return std::string_view(part.block).substr(start[i], end - start[i]);
  };
  inParts(count, [&](std::size_t begin, std::size_t end) {
    Part part{begin, end, {}};
    std::size_t bytes = 0;
    for (std::size_t i = begin; i < end && i < begin + 64; ++i) {
      bytes += name(i).size();
    }
    const std::size_t sampled = std::min<std::size_t>(end - begin, 64);
    // A key is about as long as its name and a few bytes more.
    part.block.reserve(sampled == 0 ? 0 : (bytes / sampled + 8) * (end - begin));
    for (std::size_t i = begin; i < end; ++i) {
      if (part.block.size() > UINT32_MAX) {
        throw std::length_error("sort keys over 4 GiB");
      }
      start[i] = static_cast<std::uint32_t>(part.block.size());
      collator.appendKey(name(i), part.block);
    }
    part.block.shrink_to_fit();
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(begin),
              order.begin() + static_cast<std::ptrdiff_t>(end),
              [&](std::uint32_t a, std::uint32_t b) {
                return before(a, keyIn(part, a), b, keyIn(part, b));
              });
    const std::lock_guard<std::mutex> lock(partsMutex);
    parts.push_back(std::move(part));
  });
  std::sort(parts.begin(), parts.end(),
            [](const Part& a, const Part& b) { return a.begin < b.begin; });
  auto keyOf = [&](std::uint32_t i) {
    const auto part = std::upper_bound(parts.begin(), parts.end(), i,
                                       [](std::uint32_t n, const Part& p) { return n < p.begin; });
    return keyIn(*(part - 1), i);
  };
  // The parts are consecutive ranges of the order, each sorted: merged in turn.
  for (std::size_t p = 1; p < parts.size(); ++p) {
    std::inplace_merge(
        order.begin(), order.begin() + static_cast<std::ptrdiff_t>(parts[p].begin),
        order.begin() + static_cast<std::ptrdiff_t>(parts[p].end),
        [&](std::uint32_t a, std::uint32_t b) { return before(a, keyOf(a), b, keyOf(b)); });
  }
  return order;
}

const Collator& userCollator() {
  static const Collator collator(collationLocale());
  return collator;
}

}  // namespace platform
