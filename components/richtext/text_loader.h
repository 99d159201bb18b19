// A text file's bytes taken as they are read, piece by piece, into a
// document. RTF is read whole, as its reader takes it. Any other text is kept
// packed while it is read, then decoded (TextDecoder) into the document's
// blocks a piece at a time: neither the file's bytes nor its text is ever
// held whole, and nothing is read from the file again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "components/richtext/document.h"
#include "components/richtext/text_codec.h"

namespace vcl::richtext {

struct LoadedText {
  Document document;
  TextEncoding encoding = TextEncoding::Utf8;
};

class TextLoader {
 public:
  void add(std::string_view piece);
  std::size_t size() const { return size_; }
  LoadedText finish();

 private:
  struct Packed {
    std::string bytes;
    std::size_t size = 0;
  };

  void packPending();

  std::string pending_;  // read, not packed yet; all of an RTF file
  std::vector<Packed> packed_;
  std::size_t size_ = 0;
  bool rtf_ = false;
  TextDecoder decoder_;
};

}  // namespace vcl::richtext
