#include "components/richtext/text_loader.h"

#include "components/richtext/rtf_reader.h"
#include "components/richtext/text_blocks.h"

namespace vcl::richtext {

namespace {

// Read bytes are packed in parts of this size, which LZ4 packs about as
// well as the whole.
constexpr std::size_t kPackedPart = std::size_t{256} << 10;
// The bytes that tell RTF: "{\rtf".
constexpr std::size_t kRtfMark = 5;

}  // namespace

void TextLoader::add(std::string_view piece) {
  size_ += piece.size();
  pending_.append(piece);
  if (rtf_)
    return;
  if (packed_.empty() && pending_.size() >= kRtfMark && looksLikeRtf(pending_)) {
    rtf_ = true;
    return;
  }
  decoder_.scan(piece);
  if (pending_.size() >= kPackedPart)
    packPending();
}

void TextLoader::packPending() {
  if (pending_.empty())
    return;
  packed_.push_back(Packed{packBytes(pending_), pending_.size()});
  pending_.clear();
}

LoadedText TextLoader::finish() {
  LoadedText out;
  if (rtf_) {
    // Saved as plain lines, one byte per character where that loses none.
    out.document = readRtf(pending_).document;
    out.encoding = TextEncoding::Windows1252;
    std::string().swap(pending_);
    return out;
  }
  packPending();
  out.encoding = decoder_.finishScan();
  std::string bytes;
  std::string text;
  for (std::size_t i = 0; i < packed_.size(); ++i) {
    unpackBytes(packed_[i].bytes, packed_[i].size, bytes);
    // Each part freed once decoded (a string assigned an empty one keeps
    // its buffer).
    std::string().swap(packed_[i].bytes);
    text.clear();
    decoder_.decode(bytes, i + 1 == packed_.size(), text);
    out.document.append(text, CharFormat{});
  }
  packed_.clear();
  return out;
}

}  // namespace vcl::richtext
