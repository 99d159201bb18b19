#include "platform/collation.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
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

std::string Collator::key(std::string_view name) const {
  thread_local std::u16string text;
  thread_local std::string bytes;
  text.resize(name.size());  // UTF-16 never needs more units than UTF-8 has bytes
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(text.data(), static_cast<int32_t>(text.size()), &length, name.data(),
                       static_cast<int32_t>(name.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) {
    length = 0;
  }
  if (bytes.size() < 64) {
    bytes.resize(64);
  }
  auto* out = reinterpret_cast<uint8_t*>(bytes.data());
  int32_t size =
      ucol_getSortKey(collator_, text.data(), length, out, static_cast<int32_t>(bytes.size()));
  if (size > static_cast<int32_t>(bytes.size())) {
    bytes.resize(static_cast<std::size_t>(size));
    out = reinterpret_cast<uint8_t*>(bytes.data());
    size = ucol_getSortKey(collator_, text.data(), length, out, size);
  }
  // The ICU key ends with its only zero byte, so a key that is a prefix of
  // another sorts first; the name's own bytes then break ties.
  std::string result;
  result.reserve(static_cast<std::size_t>(size) + name.size());
  result.append(bytes.data(), static_cast<std::size_t>(size));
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

const Collator& userCollator() {
  static const Collator collator(collationLocale());
  return collator;
}

}  // namespace platform
