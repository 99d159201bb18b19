// The comparison of two outputs of the conformance table, field by field.
//
// A record is a step with its lines (table_runner.h). Its fields:
//   step                 the operation and its arguments
//   code                 the call's result
//   attributes           what getattr read
//   folder               the current folder after cd
//   names                what find found, in its order, joined by '/'
// and the state of the folders the step touched:
//   FOLDER listing       the code of listing the folder
//   PATH attributes      an entry that both sides hold: its attributes
//   PATH content         and its content ("{absent}" for a folder)
//   PATH entry           an entry that one side alone holds, as
//                        [ATTRIBUTES]=CONTENT, "{absent}" on the other side
// A value is "{}" when empty, "{absent}" when that side has no such field.
//
// A difference in the state of a folder belongs to the step that makes it:
// later steps that show the folder carry it unchanged and do not report it
// again; should either value change, that is a new difference. The dump at
// the end ("end") carries nothing: it reports the whole final tree.
//
// The expected differences name each field that differs with both values:
//   why: REASON                  the reason of the lines that follow
//   KEY FIELD ours=VALUE theirs=VALUE [root-only]
// so that every other field of the record is still compared. A difference
// not listed, a listed one seen with other values, and a listed one no longer
// seen all fail. "root-only" lines are expected only when run as root.
#include "compare.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace conformance {
namespace {

const char* const kEmpty = "{}";
const char* const kAbsent = "{absent}";

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) {
    out.push_back(word);
  }
  return out;
}

std::string orEmpty(const std::string& value) {
  return value.empty() ? kEmpty : value;
}

struct EntryState {
  std::string attributes;
  std::optional<std::string> content;  // none for a folder
  std::string text() const { return "[" + attributes + "]" + (content ? "=" + *content : ""); }
};

struct Record {
  std::string key;
  std::vector<std::pair<std::string, std::string>> fields;
  std::map<std::string, std::string> listings;  // folder: code
  std::map<std::string, EntryState> entries;    // by path
  bool malformed = false;

  void set(const std::string& field, const std::string& value) {
    fields.emplace_back(field, orEmpty(value));
  }
  const std::string* field(const std::string& name) const {
    for (const auto& [f, v] : fields) {
      if (f == name) {
        return &v;
      }
    }
    return nullptr;
  }
};

// "ID OP ARGS = CODE DETAIL", or "end dump".
void readHead(const std::string& line, Record& r) {
  const std::vector<std::string> w = words(line);
  r.key = w.empty() ? "" : w[0];
  std::size_t eq = 1;
  while (eq < w.size() && w[eq] != "=") {
    ++eq;
  }
  std::string step;
  for (std::size_t i = 1; i < eq; ++i) {
    step += (i > 1 ? "{sp}" : "") + w[i];
  }
  r.set("step", step);
  if (eq + 1 >= w.size()) {
    return;
  }
  r.set("code", w[eq + 1]);
  const std::string op = w.size() > 1 ? w[1] : "";
  std::string detail;
  for (std::size_t i = eq + 2; i < w.size(); ++i) {
    const bool skip = op == "cd" && i == eq + 2 && w[i] == "now";
    if (!skip) {
      detail += (detail.empty() ? "" : "/") + w[i];
    }
  }
  if (op == "getattr") {
    if (detail.size() >= 2) {  // none when the call failed
      r.set("attributes", detail.substr(1, detail.size() - 2));
    }
  } else if (op == "cd") {
    r.set("folder", detail);
  } else if (op == "find") {
    r.set("names", detail);
  } else if (!detail.empty()) {
    r.set("detail", detail);
  }
}

// "  FOLDER = CODE" or "  PATH [ATTRIBUTES]=CONTENT".
void readBody(const std::string& line, Record& r) {
  const std::vector<std::string> w = words(line);
  if (w.size() == 3 && w[1] == "=") {
    r.listings[w[0]] = w[2];
    return;
  }
  const std::size_t close = w.size() == 2 ? w[1].find(']') : std::string::npos;
  if (w[1][0] != '[' || close == std::string::npos ||
      (close + 1 < w[1].size() && w[1][close + 1] != '=')) {
    r.malformed = true;
    return;
  }
  EntryState e{w[1].substr(1, close - 1), std::nullopt};
  if (close + 1 < w[1].size()) {
    e.content = w[1].substr(close + 2);
  }
  r.entries[w[0]] = e;
}

bool readRecords(const std::string& path, std::vector<Record>& records) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  ", 0) == 0 && !records.empty() && words(line).size() >= 2) {
      readBody(line, records.back());
    } else if (!words(line).empty() && line[0] != ' ') {
      records.emplace_back();
      readHead(line, records.back());
    } else {
      std::fprintf(stderr, "%s: malformed line: %s\n", path.c_str(), line.c_str());
      return false;
    }
    if (records.back().malformed) {
      std::fprintf(stderr, "%s: malformed line: %s\n", path.c_str(), line.c_str());
      return false;
    }
  }
  return true;
}

struct Difference {
  std::string ours;
  std::string theirs;
};
using Key = std::pair<std::string, std::string>;  // record, field

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(0, slash == 2 ? 3 : slash);
}

using Differences = std::map<std::string, Difference>;  // by field

// Every field of the step itself in which two records differ.
Differences headDifferences(const Record& a, const Record& b) {
  Differences out;
  for (const Record* r : {&a, &b}) {
    for (const auto& [f, v] : r->fields) {
      const std::string x = a.field(f) != nullptr ? *a.field(f) : kAbsent;
      const std::string y = b.field(f) != nullptr ? *b.field(f) : kAbsent;
      if (x != y) {
        out[f] = {x, y};
      }
    }
  }
  return out;
}

// Every field of the folders' state in which two records differ.
Differences stateDifferences(const Record& a, const Record& b) {
  Differences out;
  for (const Record* r : {&a, &b}) {
    for (const auto& [folder, code] : r->listings) {
      const auto x = a.listings.find(folder);
      const auto y = b.listings.find(folder);
      const std::string ours = x != a.listings.end() ? x->second : kAbsent;
      const std::string theirs = y != b.listings.end() ? y->second : kAbsent;
      if (ours != theirs) {
        out[folder + " listing"] = {ours, theirs};
      }
    }
    for (const auto& [path, e] : r->entries) {
      const auto x = a.entries.find(path);
      const auto y = b.entries.find(path);
      if (x == a.entries.end() || y == b.entries.end()) {
        out[path + " entry"] = {x != a.entries.end() ? x->second.text() : kAbsent,
                                y != b.entries.end() ? y->second.text() : kAbsent};
        continue;
      }
      if (x->second.attributes != y->second.attributes) {
        out[path + " attributes"] = {orEmpty(x->second.attributes), orEmpty(y->second.attributes)};
      }
      if (x->second.content != y->second.content) {
        out[path + " content"] = {orEmpty(x->second.content.value_or(kAbsent)),
                                  orEmpty(y->second.content.value_or(kAbsent))};
      }
    }
  }
  return out;
}

// The path a state field is about ("D:\a\b.txt content": D:\a\b.txt), and the folder holding it
// (for a listing, the folder listed).
std::string folderOfField(const std::string& field) {
  const std::size_t space = field.rfind(' ');
  const std::string path = field.substr(0, space);
  return field.compare(space + 1, std::string::npos, "listing") == 0 ? path : folderOf(path);
}

// State differences of the steps so far, as last seen, by field: a step that shows a folder
// reports only what differs otherwise than at the last step that showed it.
class Carried {
 public:
  Differences fresh(const Record& a, const Record& b, Differences now) {
    std::set<std::string> shown;
    for (const Record* r : {&a, &b}) {
      for (const auto& [folder, code] : r->listings) {
        shown.insert(folder);
      }
    }
    for (auto it = last_.begin(); it != last_.end();) {
      const bool stale = shown.count(folderOfField(it->first)) != 0 && now.count(it->first) == 0;
      it = stale ? last_.erase(it) : std::next(it);
    }
    Differences out;
    for (const auto& [field, d] : now) {
      const auto before = last_.find(field);
      if (before == last_.end() || before->second.ours != d.ours ||
          before->second.theirs != d.theirs) {
        out[field] = d;
      }
      last_[field] = d;
    }
    return out;
  }

 private:
  Differences last_;
};

struct Expected {
  Difference values;
  std::string reason;
};

bool readExpected(const std::string& path, std::map<Key, Expected>& expected) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::string reason;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words(line);
    if (w.empty() || w[0][0] == '#') {
      continue;
    }
    if (w[0] == "why:") {
      reason = line.substr(line.find("why:") + 4);
      reason.erase(0, reason.find_first_not_of(' '));
      continue;
    }
    std::size_t i = 1;
    while (i < w.size() && w[i].rfind("ours=", 0) != 0) {
      ++i;
    }
    const bool rootOnly = i + 2 < w.size() && w[i + 2] == "root-only";
    std::string field;
    for (std::size_t j = 1; j < i; ++j) {
      field += (j > 1 ? " " : "") + w[j];
    }
    if (reason.empty() || field.empty() || i + 1 >= w.size() || w[i + 1].rfind("theirs=", 0) != 0 ||
        w.size() != i + 2 + (rootOnly ? 1 : 0) || expected.count({w[0], field}) != 0) {
      std::fprintf(stderr, "%s: malformed or repeated line: %s\n", path.c_str(), line.c_str());
      return false;
    }
    if (!rootOnly || geteuid() == 0) {
      expected[{w[0], field}] = {{w[i].substr(5), w[i + 1].substr(7)}, reason};
    }
  }
  return true;
}

void show(const char* what, const Key& k, const Difference& d) {
  std::printf("%s: %s %s ours=%s theirs=%s\n", what, k.first.c_str(), k.second.c_str(),
              d.ours.c_str(), d.theirs.c_str());
}

}  // namespace

int compare(const std::string& oursPath, const std::string& theirsPath,
            const std::string& expectedPath) {
  std::vector<Record> ours;
  std::vector<Record> theirs;
  std::map<Key, Expected> expected;
  if (!readRecords(oursPath, ours) || !readRecords(theirsPath, theirs) ||
      !readExpected(expectedPath, expected)) {
    return 2;
  }
  std::map<std::string, const Record*> theirByKey;
  for (const Record& r : theirs) {
    theirByKey[r.key] = &r;
  }
  std::map<Key, Difference> seen;
  Carried carried;
  auto add = [&](const Record& a, const Record& b) {
    const Record& either = a.key.empty() ? b : a;
    const std::string& key = either.key;
    Differences state = stateDifferences(a, b);
    const bool isDump = either.field("step") != nullptr && *either.field("step") == "dump";
    for (const Differences& part :
         {headDifferences(a, b), isDump ? state : carried.fresh(a, b, std::move(state))}) {
      for (const auto& [field, d] : part) {
        seen[{key, field}] = d;
      }
    }
  };
  const Record none;
  std::set<std::string> oursKeys;
  for (const Record& r : ours) {
    oursKeys.insert(r.key);
    const auto it = theirByKey.find(r.key);
    add(r, it == theirByKey.end() ? none : *it->second);
  }
  for (const Record& r : theirs) {
    if (oursKeys.count(r.key) == 0) {
      add(none, r);
    }
  }
  int failures = 0;
  int asListed = 0;
  int pending = 0;
  for (const auto& [k, d] : seen) {
    const auto why = expected.find(k);
    if (why == expected.end()) {
      ++failures;
      show("UNEXPECTED DIFFERENCE", k, d);
    } else if (why->second.values.ours != d.ours || why->second.values.theirs != d.theirs) {
      ++failures;
      show("DIFFERENCE CHANGED, listed as", k, why->second.values);
      show("                      now seen", k, d);
    } else {
      ++asListed;
      if (why->second.reason.rfind("PENDING", 0) == 0) {
        ++pending;
        show("pending", k, d);
        std::printf("  (%s)\n", why->second.reason.c_str());
      } else {
        show("expected", k, d);
      }
    }
  }
  for (const auto& [k, e] : expected) {
    if (seen.count(k) == 0) {
      ++failures;
      show("EXPECTED DIFFERENCE NO LONGER SEEN", k, e.values);
    }
  }
  std::printf("%zu records, %d differences as listed (%d pending), %d failures\n", ours.size(),
              asListed, pending, failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace conformance
