#include "media/device.h"

#include <fcntl.h>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "media/backend.h"
#include "media/wave.h"
#include "platform/content.h"
#include "platform/text.h"

namespace media {
namespace {

// How long an opening may take before the device counts as not answering.
constexpr GstClockTime kOpenTimeout = 10 * GST_SECOND;
constexpr std::size_t kSniffBytes = 4096;

// The user's words for a framework error: its own messages are English
// unless a translation happens to be installed and the locale French.
std::string errorText(const GError* err) {
  if (err == nullptr)
    return kUnknownError;
  struct Known {
    GQuark domain;
    int code;
    const char* text;
  };
  const char* const noDecoder = "Aucun décodeur disponible pour ce fichier.";
  const char* const unreadable = "Lecture du fichier impossible.";
  const char* const noOutput = "Sortie son ou vidéo indisponible.";
  const char* const damaged = "Le fichier est endommagé ou son format n'est pas pris en charge.";
  const Known known[] = {
      {GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN, noDecoder},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_CODEC_NOT_FOUND, noDecoder},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND, "Format de fichier non reconnu."},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_WRONG_TYPE, "Format de fichier non reconnu."},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, damaged},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_DEMUX, damaged},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_FORMAT, damaged},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, "Fichier introuvable."},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ, unreadable},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, unreadable},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_AUTHORIZED, unreadable},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY, noOutput},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_WRITE, noOutput},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ_WRITE, noOutput},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_WRITE, noOutput},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SETTINGS, noOutput},
  };
  for (const Known& k : known) {
    if (err->domain == k.domain && err->code == k.code)
      return k.text;
  }
  return "Erreur du périphérique multimédia.";
}

// The media type that the type-finding helpers see in the head of a file.
std::string typeOfHead(int fd) {
  std::array<char, kSniffBytes> head{};
  const ssize_t size = pread(fd, head.data(), head.size(), 0);
  if (size <= 0)
    return {};  // the helpers must never see an empty buffer
  GstTypeFindProbability prob = GST_TYPE_FIND_NONE;
  GstCaps* caps = gst_type_find_helper_for_data(
      nullptr, reinterpret_cast<const guint8*>(head.data()), static_cast<gsize>(size), &prob);
  if (caps == nullptr)
    return {};
  std::string type;
  if (gst_caps_get_size(caps) > 0)
    type = gst_structure_get_name(gst_caps_get_structure(caps, 0));
  gst_caps_unref(caps);
  return type;
}

std::string takeError(GstMessage* msg) {
  GError* err = nullptr;
  gst_message_parse_error(msg, &err, nullptr);
  std::string text = errorText(err);
  if (err != nullptr)
    g_error_free(err);
  return text;
}

// The duration of a buffer that reached a sink, from its timestamps or, when
// it has none, from its size and the pad's format.
GstClockTime bufferDuration(GstPad* pad, GstBuffer* buf) {
  GstClockTime dur = GST_BUFFER_DURATION(buf);
  if (GST_CLOCK_TIME_IS_VALID(dur))
    return dur;
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (caps == nullptr)
    return 0;
  dur = 0;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  if (gst_structure_has_name(s, "audio/x-raw")) {
    GstAudioInfo info;
    if (gst_audio_info_from_caps(&info, caps) && info.bpf > 0 && info.rate > 0) {
      dur = gst_util_uint64_scale(gst_buffer_get_size(buf) / static_cast<guint>(info.bpf),
                                  GST_SECOND, static_cast<guint64>(info.rate));
    }
  } else {
    gint num = 0, den = 1;
    if (gst_structure_get_fraction(s, "framerate", &num, &den) && num > 0) {
      dur = gst_util_uint64_scale(GST_SECOND, static_cast<guint64>(den), static_cast<guint64>(num));
    }
  }
  gst_caps_unref(caps);
  return dur;
}

GstPadProbeReturn countBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer counter) {
  GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
  if (buf != nullptr) {
    static_cast<std::atomic<std::int64_t>*>(counter)->fetch_add(
        static_cast<std::int64_t>(bufferDuration(pad, buf)));
  }
  return GST_PAD_PROBE_OK;
}

const char* kindLabel(Kind kind) {
  switch (kind) {
    case Kind::WaveAudio:
      return "un son wave";
    case Kind::Sequencer:
      return "une musique MIDI";
    case Kind::AVIVideo:
      return "une vidéo AVI";
    default:
      return "un fichier multimédia";
  }
}

// The first element the device of `kind` needs that the framework lacks.
std::string missingElement(const Backend& backend, Kind kind) {
  static const std::vector<const char*> wave{"wavparse"}, sequencer{"midiparse", "fluiddec"},
      video{"avidemux"}, other{"playbin"};
  const std::vector<const char*>& needed = kind == Kind::WaveAudio   ? wave
                                           : kind == Kind::Sequencer ? sequencer
                                           : kind == Kind::AVIVideo  ? video
                                                                     : other;
  for (const char* factory : needed) {
    if (!backend.hasElement(factory))
      return factory;
  }
  return {};
}

std::string missingText(const std::string& factory) {
  return "Élément multimédia manquant : " + factory;
}

// Sound without pictures, by the content: MPEG audio (an ID3 or APE tag in
// front of it included) and every "audio/" type.
bool soundOnly(const std::string& type) {
  return type.starts_with("audio/") || type == "application/x-id3" ||
         type == "application/x-apetag";
}

bool acceptsType(Kind kind, const std::string& type) {
  switch (kind) {
    case Kind::WaveAudio:
      return type == "audio/x-wav";
    case Kind::Sequencer:
      return type == "audio/midi" || type == "audio/riff-midi";
    case Kind::AVIVideo:
      return type == "video/x-msvideo";
    default:
      return true;
  }
}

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

// Hands the data chunk of a wave file to the player block by block, with
// timestamps counted in frames.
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
class WaveFeeder {
 public:
  WaveFeeder(const WaveLayout& layout, int fd) : w_(layout), fd_(fd) {}
  ~WaveFeeder() { ::close(fd_); }

  void attach(GstAppSrc* src, GstCaps* caps) {
    g_object_set(src, "format", GST_FORMAT_TIME, "stream-type", GST_APP_STREAM_TYPE_SEEKABLE,
                 nullptr);
    gst_app_src_set_caps(src, caps);
    gst_app_src_set_duration(src, timeOf(w_.frames()));
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = [](GstAppSrc* s, guint, gpointer self) {
      static_cast<WaveFeeder*>(self)->feed(s);
    };
    callbacks.seek_data = [](GstAppSrc*, guint64 position, gpointer self) -> gboolean {
      static_cast<WaveFeeder*>(self)->seek(position);
      return TRUE;
    };
    gst_app_src_set_callbacks(src, &callbacks, this,
                              [](gpointer self) { delete static_cast<WaveFeeder*>(self); });
  }

 private:
  GstClockTime timeOf(std::uint64_t frames) const {
    return gst_util_uint64_scale(frames, GST_SECOND, w_.rate);
  }

  void seek(guint64 position) {
    std::lock_guard lock(mutex_);
    block_ = gst_util_uint64_scale(position, w_.rate, GST_SECOND) / w_.framesPerBlock();
  }

  void feed(GstAppSrc* src) {
    std::lock_guard lock(mutex_);
    const std::uint64_t perBlock = w_.framesPerBlock();
    const std::uint64_t total = w_.frames();
    const std::uint64_t first = block_ * perBlock;
    const std::uint64_t blocks = std::max<std::uint64_t>(1, kChunkBytes / w_.blockAlign);
    const std::uint64_t offset = block_ * w_.blockAlign;
    const std::uint64_t bytes = std::min<std::uint64_t>(
        blocks * w_.blockAlign, w_.dataSize - std::min(offset, w_.dataSize));
    // Whole blocks only: a partial one at the end cannot be decoded.
    const std::uint64_t whole = bytes / w_.blockAlign * w_.blockAlign;
    if (first >= total || whole == 0) {
      gst_app_src_end_of_stream(src);
      return;
    }
    GstBuffer* buf = gst_buffer_new_allocate(nullptr, whole, nullptr);
    GstMapInfo map;
    gst_buffer_map(buf, &map, GST_MAP_WRITE);
    const ssize_t got = ::pread(fd_, map.data, whole, static_cast<off_t>(w_.dataOffset + offset));
    gst_buffer_unmap(buf, &map);
    if (got != static_cast<ssize_t>(whole)) {
      gst_buffer_unref(buf);
      gst_app_src_end_of_stream(src);
      return;
    }
    const std::uint64_t last = std::min(total, first + whole / w_.blockAlign * perBlock);
    GST_BUFFER_PTS(buf) = timeOf(first);
    GST_BUFFER_DURATION(buf) = timeOf(last) - timeOf(first);
    block_ += whole / w_.blockAlign;
    gst_app_src_push_buffer(src, buf);
  }

  static constexpr std::uint64_t kChunkBytes = 8192;
  const WaveLayout w_;
  const int fd_;
  std::mutex mutex_;
  std::uint64_t block_ = 0;
};

}  // namespace

struct Device::Impl {
  explicit Impl(Backend& b) : backend(b) {}

  Backend& backend;
  EndHandler onEnd;
  GstElement* pipeline = nullptr;
  Kind kind = Kind::AutoSelect;
  State state = State::Closed;
  bool atEnd = false;
  std::string error;
  std::string cdDevice;
  int content = -1;  // the file being played, open for the pipeline to read
  std::atomic<std::uint64_t> session{0};
  std::atomic<std::int64_t> audioNs{0};
  std::atomic<std::int64_t> videoNs{0};
  std::mutex endMutex;
  std::string endError;  // set by a streaming thread, read by finish()
  WaveLayout wave;       // the wave file that the source hands out
  std::string waveFile;

  bool fail(std::string text) {
    error = text.empty() ? kUnknownError : std::move(text);
    return false;
  }

  GstElement* makeSink(const std::string& factory, std::atomic<std::int64_t>& counter) {
    GstElement* sink = gst_element_factory_make(factory.c_str(), nullptr);
    if (sink == nullptr)
      return nullptr;
    // Discarded media still flows in real time, so playback lasts as long.
    if (factory == "fakesink")
      g_object_set(sink, "sync", TRUE, nullptr);
    if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
      gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &counter, nullptr);
      gst_object_unref(pad);
    }
    return sink;
  }

  GstElement* make(const char* factory, std::string& missing) {
    GstElement* e = gst_element_factory_make(factory, nullptr);
    if (e == nullptr && missing.empty())
      missing = factory;
    return e;
  }

  // playbin with its outputs chosen here, never the automatic ones. Without
  // `video` it plays sound only and has no video output at all, so that a
  // picture in a sound file (a cover) opens no window.
  GstElement* buildPlaybin(const std::string& uri, bool video) {
    std::string missing;
    GstElement* p = make("playbin", missing);
    GstElement* as = makeSink(backend.audioSink(), audioNs);
    GstElement* vs = video ? makeSink(backend.videoSink(), videoNs) : nullptr;
    if (p == nullptr || as == nullptr || (video && vs == nullptr)) {
      for (GstElement* e : {p, as, vs}) {
        if (e != nullptr)
          gst_object_unref(gst_object_ref_sink(e));
      }
      fail(missingText(missing.empty() ? backend.audioSink() : missing));
      return nullptr;
    }
    g_object_set(p, "uri", uri.c_str(), "audio-sink", as, nullptr);
    if (video) {
      g_object_set(p, "video-sink", vs, nullptr);
    } else {
      // GST_PLAY_FLAG_AUDIO | GST_PLAY_FLAG_SOFT_VOLUME
      g_object_set(p, "flags", 0x2 | 0x10, nullptr);
    }
    return p;
  }

  // A wave file whose header this program reads: playbin on a source that
  // hands it the samples (see WaveFeeder). nullptr when the format is not one
  // laid out here, or the file cannot be opened; wavparse then plays it.
  GstElement* buildWave(const std::string& fileName) {
    std::optional<WaveLayout> layout = readWaveLayout(fileName);
    if (!layout)
      return nullptr;
    GstCaps* caps = waveCaps(*layout);
    if (caps == nullptr)
      return nullptr;
    gst_caps_unref(caps);
    GstElement* p = buildPlaybin("appsrc://", false);
    if (p == nullptr)
      return nullptr;
    wave = *layout;
    waveFile = fileName;
    g_signal_connect(p, "source-setup",
                     G_CALLBACK(+[](GstElement*, GstElement* src, gpointer self) {
                       static_cast<Impl*>(self)->setUpWaveSource(src);
                     }),
                     this);
    return p;
  }

  void setUpWaveSource(GstElement* src) {
    const int fd = ::open(waveFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return;  // the source then fails, and the opening with it
    GstCaps* caps = waveCaps(wave);
    (new WaveFeeder(wave, fd))->attach(GST_APP_SRC(src), caps);
    gst_caps_unref(caps);
  }

  // A chain of elements ending in the audio output.
  GstElement* buildAudioChain(GstElement* source, std::initializer_list<GstElement*> middle,
                              std::string missing) {
    GstElement* conv = make("audioconvert", missing);
    GstElement* res = make("audioresample", missing);
    GstElement* sink = makeSink(backend.audioSink(), audioNs);
    std::vector<GstElement*> chain{source};
    chain.insert(chain.end(), middle.begin(), middle.end());
    chain.insert(chain.end(), {conv, res, sink});
    bool complete = missing.empty() && sink != nullptr;
    for (GstElement* e : chain)
      complete = complete && e != nullptr;
    if (!complete) {
      for (GstElement* e : chain) {
        if (e != nullptr)
          gst_object_unref(gst_object_ref_sink(e));
      }
      fail(missingText(missing.empty() ? backend.audioSink() : missing));
      return nullptr;
    }
    GstElement* p = gst_pipeline_new(nullptr);
    for (GstElement* e : chain)
      gst_bin_add(GST_BIN(p), e);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      if (!gst_element_link(chain[i], chain[i + 1])) {
        gst_object_unref(gst_object_ref_sink(p));
        fail(kUnknownError);
        return nullptr;
      }
    }
    return p;
  }

  GstElement* buildSequencer(const std::string& fileName) {
    std::string missing;
    GstElement* src = make("filesrc", missing);
    GstElement* parse = make("midiparse", missing);
    GstElement* synth = make("fluiddec", missing);
    if (src != nullptr)
      g_object_set(src, "location", fileName.c_str(), nullptr);
    if (synth != nullptr)
      g_object_set(synth, "soundfont", backend.soundFont().c_str(), nullptr);
    return buildAudioChain(src, {parse, synth}, missing);
  }

  GstElement* buildCd() {
    GError* err = nullptr;
    GstElement* src = gst_element_make_from_uri(GST_URI_SRC, "cdda://1", nullptr, &err);
    if (src == nullptr) {
      fail("Aucun lecteur de CD audio disponible.");
      if (err != nullptr)
        g_error_free(err);
      return nullptr;
    }
    // The whole disc as one stream, whose positions count in tracks.
    g_object_set(src, "mode", 1, nullptr);
    gchar* device = nullptr;
    g_object_get(src, "device", &device, nullptr);
    cdDevice = device != nullptr ? device : "/dev/cdrom";
    g_free(device);
    return buildAudioChain(src, {}, {});
  }

  // Waits until the device has prerolled or failed; then end notices flow.
  bool preroll() {
    GstBus* bus = gst_element_get_bus(pipeline);
    GstStateChangeReturn r = gst_element_set_state(pipeline, GST_STATE_PAUSED);
    bool ok = r != GST_STATE_CHANGE_FAILURE;
    std::string text;
    if (r == GST_STATE_CHANGE_ASYNC || !ok) {
      auto types = static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR);
      GstMessage* msg = gst_bus_timed_pop_filtered(bus, ok ? kOpenTimeout : GST_SECOND,
                                                   ok ? types : GST_MESSAGE_ERROR);
      if (msg == nullptr) {
        ok = false;
      } else {
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
          ok = false;
          text = takeError(msg);
        }
        gst_message_unref(msg);
      }
    }
    if (ok) {
      gst_bus_set_flushing(bus, TRUE);
      gst_bus_set_flushing(bus, FALSE);
      gst_bus_set_sync_handler(bus, onBusMessage, this, nullptr);
    }
    gst_object_unref(bus);
    if (!ok)
      fail(text);
    return ok;
  }

  static GstBusSyncReply onBusMessage(GstBus* /*bus*/, GstMessage* msg, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GstMessageType type = GST_MESSAGE_TYPE(msg);
    if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) {
      {
        std::lock_guard lock(self->endMutex);
        self->endError = type == GST_MESSAGE_ERROR ? takeError(msg) : std::string();
      }
      if (self->onEnd)
        self->onEnd(self->session.load());
    }
    // Nobody reads the bus afterwards: nothing may pile up on it.
    return GST_BUS_DROP;
  }

  void release() noexcept {
    if (pipeline != nullptr) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      GstBus* bus = gst_element_get_bus(pipeline);
      gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
      gst_object_unref(bus);
      gst_object_unref(pipeline);
      pipeline = nullptr;
    }
    if (content >= 0) {
      ::close(content);
      content = -1;
    }
    ++session;
    state = State::Closed;
    atEnd = false;
  }

  GstFormat positionFormat() const {
    return kind == Kind::CDAudio ? gst_format_get_by_nick("track") : GST_FORMAT_TIME;
  }

  std::int64_t fromFormat(gint64 v) const {
    return positionFormat() == GST_FORMAT_TIME ? v / static_cast<gint64>(GST_MSECOND) : v;
  }

  bool seekTo(std::int64_t position) {
    if (pipeline == nullptr)
      return fail(kUnknownError);
    GstFormat format = positionFormat();
    gint64 target =
        format == GST_FORMAT_TIME ? position * static_cast<gint64>(GST_MSECOND) : position;
    auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    ++session;  // an end notice from before the seek no longer counts
    if (!gst_element_seek_simple(pipeline, format, flags, target))
      return fail(kUnknownError);
    atEnd = false;
    return true;
  }
};

Device::Device(Backend& backend) : impl_(std::make_unique<Impl>(backend)) {}

Device::~Device() {
  close();
}

void Device::setEndHandler(EndHandler handler) {
  impl_->onEnd = std::move(handler);
}

bool Device::open(Kind kind, const std::string& fileName) {
  close();
  Impl& d = *impl_;
  d.error.clear();
  d.audioNs = 0;
  d.videoNs = 0;
  if (!d.backend.ready())
    return d.fail(d.backend.initError());

  Kind k = kind;
  if (k == Kind::AutoSelect) {
    if (fileName.empty())
      return d.fail(kUnknownError);  // nothing to choose by
    k = kindForFile(fileName);
  }

  if (k == Kind::CDAudio) {
    d.pipeline = d.buildCd();
  } else {
    // What each device needs to play at all; checked also when it opens alone.
    if (const std::string missing = missingElement(d.backend, k); !missing.empty())
      return d.fail(missingText(missing));
    if (k == Kind::Sequencer && d.backend.soundFont().empty()) {
      return d.fail("Aucune banque de sons General MIDI n'est installée.");
    }
    if (fileName.empty()) {
      d.kind = k;
      d.state = State::Stopped;
      return true;
    }
    // Only a regular file is played, and the pipeline reads the very file
    // checked, through the descriptor's own name: a pipe put in its place
    // meanwhile could hold the opening for ever.
    struct stat st {};
    if (const platform::ErrorCode code = platform::openContent(fileName, d.content, st))
      return d.fail(platform::ioErrorMessage(static_cast<int>(code)) + ".");
    const std::string location = "/proc/self/fd/" + std::to_string(d.content);
    const std::string& source = access(location.c_str(), R_OK) == 0 ? location : fileName;
    const std::string type = typeOfHead(d.content);
    if (k != Kind::Generic && !acceptsType(k, type)) {
      d.release();
      return d.fail(std::string("Le fichier n'est pas ") + kindLabel(k) +
                    (type.empty() ? "." : " (" + type + ")."));
    }
    if (k == Kind::Sequencer) {
      d.pipeline = d.buildSequencer(source);
    } else if (k == Kind::WaveAudio && (d.pipeline = d.buildWave(source)) != nullptr) {
      // played from the header read here
    } else if (d.error.empty()) {
      GError* err = nullptr;
      gchar* uri = gst_filename_to_uri(source.c_str(), &err);
      if (uri == nullptr) {
        if (err != nullptr)
          g_error_free(err);
        d.release();
        return d.fail("Nom de fichier incorrect : " + fileName);
      }
      d.pipeline =
          d.buildPlaybin(uri, k == Kind::AVIVideo || (k == Kind::Generic && !soundOnly(type)));
      g_free(uri);
    }
  }
  if (d.pipeline == nullptr) {
    const std::string text = d.error;
    d.release();
    return d.fail(text);
  }
  gst_object_ref_sink(d.pipeline);
  d.kind = k;
  if (!d.preroll()) {
    std::string text = d.error;
    d.release();
    d.error = text;
    return false;
  }
  d.state = State::Stopped;
  return true;
}

void Device::close() noexcept {
  impl_->release();
}

bool Device::play(bool rewindAtEnd) {
  Impl& d = *impl_;
  if (d.pipeline == nullptr)
    return d.fail(kUnknownError);
  if (d.atEnd) {
    // Played to its end and not rewound: there is nothing left to play.
    if (!rewindAtEnd)
      return true;
    if (!d.seekTo(0))
      return false;
  }
  ++d.session;
  if (gst_element_set_state(d.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    return d.fail(kUnknownError);
  }
  d.state = State::Playing;
  d.error.clear();
  return true;
}

bool Device::pause() {
  Impl& d = *impl_;
  if (d.pipeline == nullptr || d.state != State::Playing)
    return d.fail(kUnknownError);
  ++d.session;
  if (gst_element_set_state(d.pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    return d.fail(kUnknownError);
  }
  d.state = State::Paused;
  return true;
}

bool Device::stop() {
  Impl& d = *impl_;
  if (d.state == State::Closed)
    return d.fail(kUnknownError);
  if (d.pipeline != nullptr) {
    ++d.session;
    gst_element_set_state(d.pipeline, GST_STATE_PAUSED);
  }
  d.state = State::Stopped;
  return true;
}

bool Device::seek(std::int64_t position) {
  return impl_->seekTo(position);
}

bool Device::toEnd() {
  Impl& d = *impl_;
  if (d.kind == Kind::CDAudio)
    return d.seekTo(position() + 1);
  std::int64_t len = length();
  if (len <= 0 || !d.seekTo(len))
    return false;
  d.atEnd = true;
  return true;
}

bool Device::step(int frames) {
  Impl& d = *impl_;
  if (d.pipeline == nullptr || !abilities().step || frames == 0)
    return d.fail(kUnknownError);
  if (d.state == State::Playing && !pause())
    return false;
  if (frames > 0) {
    ++d.session;
    GstEvent* ev =
        gst_event_new_step(GST_FORMAT_BUFFERS, static_cast<guint64>(frames), 1.0, TRUE, FALSE);
    return gst_element_send_event(d.pipeline, ev) ? true : d.fail(kUnknownError);
  }
  // Back: one frame's duration per step, at the video's rate (25 frames a second when unknown).
  std::int64_t frameMs = 40;
  GstElement* sink = nullptr;
  g_object_get(d.pipeline, "video-sink", &sink, nullptr);
  if (sink != nullptr) {
    if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
      if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
        gint num = 0, den = 1;
        if (gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &num, &den) &&
            num > 0) {
          frameMs = std::max<std::int64_t>(1, 1000LL * den / num);
        }
        gst_caps_unref(caps);
      }
      gst_object_unref(pad);
    }
    gst_object_unref(sink);
  }
  return d.seekTo(std::max<std::int64_t>(0, position() + frames * frameMs));
}

bool Device::eject() {
  Impl& d = *impl_;
  if (!abilities().eject)
    return d.fail(kUnknownError);
  if (d.pipeline != nullptr)
    gst_element_set_state(d.pipeline, GST_STATE_NULL);
  ++d.session;
  int fd = ::open(d.cdDevice.c_str(), O_RDONLY | O_NONBLOCK);
  bool ok = fd >= 0 && ioctl(fd, CDROMEJECT, 0) == 0;
  if (fd >= 0)
    ::close(fd);
  d.state = State::Stopped;
  return ok ? true : d.fail(kUnknownError);
}

bool Device::finish(std::uint64_t session) {
  Impl& d = *impl_;
  if (d.pipeline == nullptr || session != d.session.load() || d.state != State::Playing) {
    return false;
  }
  std::string text;
  {
    std::lock_guard lock(d.endMutex);
    text = d.endError;
  }
  gst_element_set_state(d.pipeline, GST_STATE_PAUSED);
  d.state = State::Stopped;
  d.atEnd = text.empty();
  if (!text.empty())
    d.error = text;
  return true;
}

State Device::state() const {
  return impl_->state;
}

Kind Device::kind() const {
  return impl_->kind;
}

Abilities Device::abilities() const {
  const Impl& d = *impl_;
  Abilities a;
  if (d.state == State::Closed)
    return a;
  a.play = d.pipeline != nullptr;
  a.step = a.play && d.kind == Kind::AVIVideo;
  a.eject = d.kind == Kind::CDAudio;
  a.tracks = d.kind == Kind::CDAudio;
  return a;
}

std::int64_t Device::position() const {
  const Impl& d = *impl_;
  if (d.pipeline == nullptr)
    return 0;
  if (std::int64_t len = length(); d.atEnd && len > 0)
    return len;
  gint64 pos = 0;
  if (!gst_element_query_position(d.pipeline, d.positionFormat(), &pos) || pos < 0)
    return 0;
  return d.fromFormat(pos);
}

std::int64_t Device::length() const {
  const Impl& d = *impl_;
  if (d.pipeline == nullptr)
    return 0;
  gint64 len = 0;
  if (!gst_element_query_duration(d.pipeline, d.positionFormat(), &len) || len < 0)
    return 0;
  return d.fromFormat(len);
}

bool Device::atEnd() const {
  return impl_->atEnd;
}

const std::string& Device::error() const {
  return impl_->error;
}

std::int64_t Device::renderedAudio() const {
  return impl_->audioNs.load();
}

std::int64_t Device::renderedVideo() const {
  return impl_->videoNs.load();
}

Kind Device::kindForFile(const std::string& fileName) {
  std::string name = platform::lowerAZ(fileName);
  auto dot = name.find_last_of("./");
  std::string ext = dot != std::string::npos && name[dot] == '.' ? name.substr(dot) : "";
  if (ext == ".wav")
    return Kind::WaveAudio;
  if (ext == ".mid" || ext == ".rmi")
    return Kind::Sequencer;
  if (ext == ".avi")
    return Kind::AVIVideo;
  return Kind::Generic;
}

std::string Device::contentType(Backend& backend, const std::string& fileName) {
  if (!backend.ready())
    return {};
  int fd = -1;
  struct stat st {};
  if (platform::openContent(fileName, fd, st) != platform::kOk)
    return {};
  std::string type = typeOfHead(fd);
  ::close(fd);
  return type;
}

}  // namespace media
