// RTF files written by word processors (and by hand in their forms), each
// beside the text a reader of it shows; compared word for word, since where
// lines break and how many spaces a tab becomes are the view's business.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/richtext/rtf_reader.h"

namespace vcl::richtext {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = FM_RTF_CORPUS_DIR;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;)
    out.push_back(w);
  return out;
}

// Words of `expected` found in order in `actual` (longest common subsequence).
std::size_t wordsInOrder(const std::vector<std::string>& expected,
                         const std::vector<std::string>& actual) {
  std::vector<std::size_t> row(actual.size() + 1, 0);
  for (const std::string& e : expected) {
    std::size_t diagonal = 0;
    for (std::size_t j = 0; j < actual.size(); ++j) {
      const std::size_t above = row[j + 1];
      row[j + 1] = e == actual[j] ? diagonal + 1 : std::max(row[j], above);
      diagonal = above;
    }
  }
  return row.back();
}

std::vector<std::string> corpusFiles() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(kCorpus)) {
    if (entry.path().extension() == ".rtf")
      names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class RtfCorpusTest : public testing::TestWithParam<std::string> {};

TEST_P(RtfCorpusTest, ShowsTheTextWordForWord) {
  const fs::path rtf = kCorpus / (GetParam() + ".rtf");
  const std::string shown = readRtf(readFile(rtf)).document.text();
  const std::vector<std::string> expected = words(readFile(kCorpus / (GetParam() + ".txt")));
  const std::vector<std::string> actual = words(shown);
  ASSERT_FALSE(expected.empty());
  const std::size_t agreeing = wordsInOrder(expected, actual);
  RecordProperty("words", static_cast<int>(expected.size()));
  RecordProperty("agreeing", static_cast<int>(agreeing));
  EXPECT_EQ(actual, expected) << agreeing << " of " << expected.size()
                              << " words in order; the reader shows:\n"
                              << shown;
}

INSTANTIATE_TEST_SUITE_P(Files, RtfCorpusTest, testing::ValuesIn(corpusFiles()),
                         [](const testing::TestParamInfo<std::string>& file) {
                           return file.param;
                         });

}  // namespace
}  // namespace vcl::richtext
