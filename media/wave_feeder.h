// Hands the data chunk of a wave file to the player block by block, with
// timestamps counted in frames. Inside media/ only.
//
// The framework's own parser (wavparse, as of GStreamer 1.22) gets common
// files wrong: after a data chunk of odd size it looks for the next chunk
// without skipping the pad byte RIFF puts there, and when only that byte is
// left it takes the short read for the end of the stream before playing
// anything (8-bit, mu-law, A-law, odd 24-bit mono files end at once); and its
// format table reckons the bit rate of IMA and Microsoft ADPCM from the bytes
// of a block instead of its samples, about twice too high, so both the
// timestamps and the duration come out short and the file stops near half
// way. Reading the header here and feeding the samples with the right caps
// avoids both; other formats still go through wavparse.
#pragma once

#include <gst/app/gstappsrc.h>

#include <cstdint>
#include <mutex>

#include "media/wave.h"

namespace media {

class WaveFeeder {
 public:
  // Reads the samples of `layout` from `fd`, which it closes when done.
  WaveFeeder(const WaveLayout& layout, int fd) : w_(layout), fd_(fd) {}
  ~WaveFeeder();
  WaveFeeder(const WaveFeeder&) = delete;
  WaveFeeder& operator=(const WaveFeeder&) = delete;

  // Feeds `src` samples of `caps` from now on; `src` owns the feeder then.
  void attach(GstAppSrc* src, GstCaps* caps);

 private:
  GstClockTime timeOf(std::uint64_t frames) const;
  void seek(guint64 position);
  void feed(GstAppSrc* src);

  static constexpr std::uint64_t kChunkBytes = 8192;
  const WaveLayout w_;
  const int fd_;
  std::mutex mutex_;
  std::uint64_t block_ = 0;
};

}  // namespace media
