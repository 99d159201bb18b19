// The layout of a RIFF wave file as this program reads it: its format header
// and where its samples lie. Plain C++, no framework types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace media {

struct WaveLayout {
  // Format tags; an extensible header is resolved to the tag of its sub-format.
  static constexpr std::uint16_t kPcm = 0x0001;
  static constexpr std::uint16_t kMsAdpcm = 0x0002;
  static constexpr std::uint16_t kFloat = 0x0003;
  static constexpr std::uint16_t kALaw = 0x0006;
  static constexpr std::uint16_t kMuLaw = 0x0007;
  static constexpr std::uint16_t kImaAdpcm = 0x0011;
  static constexpr std::uint16_t kGsm610 = 0x0031;
  static constexpr std::uint16_t kExtensible = 0xFFFE;

  std::uint16_t format = 0;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bits = 0;         // bits per sample of the container
  std::uint32_t channelMask = 0;  // extensible headers only; 0 when none
  std::string extra;              // the format header's bytes after cbSize
  std::uint32_t factFrames = 0;   // the "fact" chunk's count of frames; 0 when none
  std::uint64_t dataOffset = 0;   // in the file
  std::uint64_t dataSize = 0;     // clipped to the file: never reaches past its end

  // Frames (samples of every channel) coded in one block of blockAlign bytes;
  // 0 for a format this program does not lay out itself.
  std::uint32_t framesPerBlock() const;
  // The frames of the whole data chunk.
  std::uint64_t frames() const;
};

// The layout of the file at `path`, or nothing when it is not a RIFF wave
// with a format header and a data chunk.
std::optional<WaveLayout> readWaveLayout(const std::string& path);

}  // namespace media
