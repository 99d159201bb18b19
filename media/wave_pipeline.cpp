// A wave file whose header this program reads: playbin on a source that hands
// it the samples (see wave_feeder.h).
#include <fcntl.h>

#include <gst/audio/audio.h>

#include <optional>

#include "media/pipeline.h"
#include "media/wave_feeder.h"

namespace media::pipeline {
namespace {

// The caps of a wave file's samples, for the formats this program lays out
// itself; nullptr for any other.
GstCaps* waveCaps(const WaveLayout& w) {
  const auto ch = static_cast<gint>(w.channels);
  const auto rate = static_cast<gint>(w.rate);
  if (w.framesPerBlock() == 0)
    return nullptr;
  switch (w.format) {
    case WaveLayout::kPcm:
    case WaveLayout::kFloat: {
      const bool isFloat = w.format == WaveLayout::kFloat;
      if (isFloat && w.bits != 32 && w.bits != 64)
        return nullptr;
      if (!isFloat && w.bits > 32)
        return nullptr;
      // 8-bit samples are unsigned, wider ones signed.
      const GstAudioFormat format =
          isFloat ? (w.bits == 32 ? GST_AUDIO_FORMAT_F32LE : GST_AUDIO_FORMAT_F64LE)
                  : gst_audio_format_build_integer(w.bits != 8, G_LITTLE_ENDIAN,
                                                   static_cast<gint>(w.bits),
                                                   static_cast<gint>(w.bits));
      if (format == GST_AUDIO_FORMAT_UNKNOWN)
        return nullptr;
      GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING,
                                          gst_audio_format_to_string(format), "layout",
                                          G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, rate,
                                          "channels", G_TYPE_INT, ch, nullptr);
      if (ch > 2) {
        guint64 mask = w.channelMask;
        if (__builtin_popcount(w.channelMask) != ch)
          mask = gst_audio_channel_get_fallback_mask(ch);
        gst_caps_set_simple(caps, "channel-mask", GST_TYPE_BITMASK, mask, nullptr);
      }
      return caps;
    }
    case WaveLayout::kALaw:
    case WaveLayout::kMuLaw:
      return gst_caps_new_simple(w.format == WaveLayout::kALaw ? "audio/x-alaw" : "audio/x-mulaw",
                                 "rate", G_TYPE_INT, rate, "channels", G_TYPE_INT, ch, nullptr);
    case WaveLayout::kImaAdpcm:
    case WaveLayout::kMsAdpcm: {
      GstCaps* caps =
          gst_caps_new_simple("audio/x-adpcm", "layout", G_TYPE_STRING,
                              w.format == WaveLayout::kImaAdpcm ? "dvi" : "microsoft",
                              "block_align", G_TYPE_INT, static_cast<gint>(w.blockAlign), "rate",
                              G_TYPE_INT, rate, "channels", G_TYPE_INT, ch, nullptr);
      if (!w.extra.empty()) {
        GstBuffer* data = gst_buffer_new_memdup(w.extra.data(), w.extra.size());
        gst_caps_set_simple(caps, "codec_data", GST_TYPE_BUFFER, data, nullptr);
        gst_buffer_unref(data);
      }
      return caps;
    }
    case WaveLayout::kGsm610:
      return gst_caps_new_simple("audio/ms-gsm", "rate", G_TYPE_INT, rate, "channels", G_TYPE_INT,
                                 ch, nullptr);
    default:
      return nullptr;
  }
}

// What playbin's source needs when it is made: kept as long as the pipeline.
struct WaveSource {
  WaveLayout layout;
  std::string fileName;

  // Gives playbin's "appsrc://" source a feeder of its own.
  static void setUp(GstElement* /*playbin*/, GstElement* src, gpointer data) {
    const auto& self = *static_cast<const WaveSource*>(data);
    const int fd = ::open(self.fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return;  // the source then fails, and the opening with it
    GstCaps* caps = waveCaps(self.layout);
    (new WaveFeeder(self.layout, fd))->attach(GST_APP_SRC(src), caps);
    gst_caps_unref(caps);
  }
};

}  // namespace

GstElement* buildWave(Context& ctx, const std::string& fileName) {
  std::optional<WaveLayout> layout = readWaveLayout(fileName);
  if (!layout)
    return nullptr;
  GstCaps* caps = waveCaps(*layout);
  if (caps == nullptr)
    return nullptr;
  gst_caps_unref(caps);
  GstElement* p = playbin(ctx, "appsrc://", false);
  if (p == nullptr)
    return nullptr;
  g_signal_connect_data(
      p, "source-setup", G_CALLBACK(WaveSource::setUp),
      new WaveSource{*std::move(layout), fileName},
      [](gpointer data, GClosure*) { delete static_cast<WaveSource*>(data); }, GConnectFlags{});
  return p;
}

}  // namespace media::pipeline
