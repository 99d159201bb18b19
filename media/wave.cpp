#include "media/wave.h"

#include <array>
#include <fstream>

namespace media {
namespace {

std::uint32_t le16(const char* p) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8;
}

std::uint32_t le32(const char* p) {
  return le16(p) | le16(p + 2) << 16;
}

bool parseFormat(const std::string& fmt, WaveLayout& w) {
  if (fmt.size() < 14)
    return false;
  w.format = static_cast<std::uint16_t>(le16(fmt.data()));
  w.channels = static_cast<std::uint16_t>(le16(fmt.data() + 2));
  w.rate = le32(fmt.data() + 4);
  w.blockAlign = static_cast<std::uint16_t>(le16(fmt.data() + 12));
  if (fmt.size() >= 16)
    w.bits = static_cast<std::uint16_t>(le16(fmt.data() + 14));
  if (fmt.size() >= 18) {
    const std::size_t cb = le16(fmt.data() + 16);
    w.extra = fmt.substr(18, cb);
  }
  // WAVE_FORMAT_EXTENSIBLE: valid bits (2), channel mask (4), sub-format GUID
  // (16) whose first two bytes are the ordinary format tag.
  if (w.format == WaveLayout::kExtensible) {
    if (w.extra.size() < 22)
      return false;
    w.channelMask = le32(w.extra.data() + 2);
    w.format = static_cast<std::uint16_t>(le16(w.extra.data() + 6));
  }
  return w.channels > 0 && w.rate > 0 && w.blockAlign > 0;
}

}  // namespace

std::uint32_t WaveLayout::framesPerBlock() const {
  const std::uint32_t ch = channels;
  switch (format) {
    case kPcm:
    case kFloat:
      return bits % 8 == 0 && bits > 0 && blockAlign == ch * bits / 8 ? 1 : 0;
    case kALaw:
    case kMuLaw:
      return blockAlign == ch ? 1 : 0;
    case kImaAdpcm:
      // A 4-byte header per channel holding the first sample, then nibbles.
      return blockAlign > 4 * ch ? (blockAlign - 4 * ch) * 2 / ch + 1 : 0;
    case kMsAdpcm:
      // A 7-byte header per channel holding the first two samples, then nibbles.
      return blockAlign > 7 * ch ? (blockAlign - 7 * ch) * 2 / ch + 2 : 0;
    case kGsm610:
      // Two 160-sample frames packed in 65 bytes (mono only).
      return ch == 1 && blockAlign == 65 ? 320 : 0;
    default:
      return 0;
  }
}

std::uint64_t WaveLayout::frames() const {
  const std::uint64_t perBlock = framesPerBlock();
  if (perBlock == 0)
    return 0;
  std::uint64_t n = dataSize / blockAlign * perBlock;
  // The sample count of a compressed file is in its "fact" chunk: the last
  // block is usually only partly used.
  if (perBlock > 1 && factFrames > 0 && factFrames <= n)
    n = factFrames;
  return n;
}

std::optional<WaveLayout> readWaveLayout(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    return std::nullopt;
  const auto fileSize = static_cast<std::uint64_t>(in.tellg());
  in.seekg(0);
  std::array<char, 12> head{};
  if (!in.read(head.data(), head.size()) || std::string(head.data(), 4) != "RIFF" ||
      std::string(head.data() + 8, 4) != "WAVE") {
    return std::nullopt;
  }
  // The RIFF size is not trusted: writers that stream leave it 0 or too big.
  WaveLayout w;
  bool haveFormat = false;
  bool haveData = false;
  std::uint64_t offset = 12;
  while (offset + 8 <= fileSize && !(haveFormat && haveData)) {
    std::array<char, 8> chunk{};
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in.read(chunk.data(), chunk.size()))
      break;
    const std::string id(chunk.data(), 4);
    std::uint64_t size = le32(chunk.data() + 4);
    const std::uint64_t body = offset + 8;
    if (id == "data") {
      // A size of 0 or past the end comes from a writer that never went back
      // to fill it in: the samples run to the end of the file.
      if (size == 0 || size > fileSize - body)
        size = fileSize - body;
      w.dataOffset = body;
      w.dataSize = size;
      haveData = true;
    } else if (id == "fmt " && size <= 4096) {
      std::string fmt(size, '\0');
      if (!in.read(fmt.data(), static_cast<std::streamsize>(size)) || !parseFormat(fmt, w))
        return std::nullopt;
      haveFormat = true;
    } else if (id == "fact" && size >= 4) {
      std::array<char, 4> n{};
      if (in.read(n.data(), n.size()))
        w.factFrames = le32(n.data());
    }
    // Chunks start on even offsets: an odd-sized one is followed by a pad byte.
    offset = body + size + (size & 1);
  }
  if (!haveFormat || !haveData)
    return std::nullopt;
  return w;
}

}  // namespace media
