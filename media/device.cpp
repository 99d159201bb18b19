// The playback control of a device: opening (the pipeline its kind builds,
// prerolled), play, pause, stop, seek, position and the end of playback.
// The pipelines themselves are built in media/*_pipeline.cpp.
#include "media/device.h"

#include <gst/gst.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "media/backend.h"
#include "media/content_type.h"
#include "media/pipeline.h"
#include "platform/content.h"

namespace media {
namespace {

// How long an opening may take before the device counts as not answering.
constexpr GstClockTime kOpenTimeout = 10 * GST_SECOND;

}  // namespace

// Everything behind a Device. The owner thread touches the plain fields, while streaming threads
// touch only the atomics, endError under endMutex, and onEnd.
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
  // Bumped by play, pause, stop, seek, step forward, eject and release. An end notice carries the
  // value it saw, and finish() applies it only while it still matches.
  std::atomic<std::uint64_t> session{0};
  // Filled by the sinks' probes on streaming threads through pipeline::Context, so they are
  // atomic. open() sets both to 0.
  std::atomic<std::int64_t> audioNs{0};
  std::atomic<std::int64_t> videoNs{0};
  std::mutex endMutex;
  std::string endError;  // set by a streaming thread, read by finish()

  // An empty text becomes kUnknownError, so error() is never empty after a refusal. Returning
  // false lets callers write return d.fail(...).
  bool fail(std::string text) {
    error = text.empty() ? kUnknownError : std::move(text);
    return false;
  }

  // The pipeline that plays `fileName` on the device of `kind`; nullptr with
  // the reason in `ctx`.
  GstElement* buildFor(pipeline::Context& ctx, Kind k, const std::string& fileName) {
    // Only a regular file is played, and the pipeline reads the very file
    // checked, through the descriptor's own name: a pipe put in its place
    // meanwhile could hold the opening for ever.
    struct stat st {};
    // openContent stores the descriptor in `content`, and release() closes it whatever happens
    // next. A nonzero code becomes its I/O message.
    if (const platform::ErrorCode code = platform::openContent(fileName, content, st))
      return ctx.fail(platform::ioErrorMessage(static_cast<int>(code)) + ".");
    const std::string location = "/proc/self/fd/" + std::to_string(content);
    // Falls back to the plain name when the /proc path cannot be read.
    const std::string& source = access(location.c_str(), R_OK) == 0 ? location : fileName;
    const std::string type = typeOfHead(content);
    // Generic takes any type. For any other kind the sniffed type must match: a "x.wav" holding
    // MIDI gives "Le fichier n'est pas un son wave (audio/midi)."
    if (k != Kind::Generic && !acceptsType(k, type)) {
      return ctx.fail(std::string("Le fichier n'est pas ") + kindLabel(k) +
                      (type.empty() ? "." : " (" + type + ")."));
    }
    if (k == Kind::Sequencer)
      return pipeline::buildSequencer(ctx, source);
    if (k == Kind::WaveAudio) {
      // nullptr with an empty error means buildWave does not handle this layout, so playbin takes
      // the file. nullptr with an error is a real failure and is returned.
      if (GstElement* p = pipeline::buildWave(ctx, source); p != nullptr || !ctx.error.empty())
        return p;
    }
    // A Generic file of a sound-only type, such as an MP3 behind an ID3 tag, gets no video output.
    // An unknown ("") type counts as video.
    const bool video = k == Kind::AVIVideo || (k == Kind::Generic && !soundOnly(type));
    return pipeline::buildPlaybin(ctx, source, fileName, video);
  }

  // Waits until the device has prerolled or failed; then end notices flow.
  bool preroll() {
    GstBus* bus = gst_element_get_bus(pipeline);
    // PAUSED prerolls. ASYNC means the sinks have not received their first data yet.
    GstStateChangeReturn r = gst_element_set_state(pipeline, GST_STATE_PAUSED);
    bool ok = r != GST_STATE_CHANGE_FAILURE;
    std::string text;
    if (r == GST_STATE_CHANGE_ASYNC || !ok) {
      auto types = static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR);
      // After ASYNC, it waits up to 10 s for ASYNC_DONE or an error. After an immediate failure,
      // it waits 1 s only for the error message that carries the text. No message at all fails
      // with kUnknownError.
      GstMessage* msg = gst_bus_timed_pop_filtered(bus, ok ? kOpenTimeout : GST_SECOND,
                                                   ok ? types : GST_MESSAGE_ERROR);
      if (msg == nullptr) {
        ok = false;
      } else {
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
          ok = false;
          text = pipeline::takeError(msg);
        }
        gst_message_unref(msg);
      }
    }
    if (ok) {
      // Flushing on and off drops what prerolling left on the bus. From then on every message goes
      // to onBusMessage.
      gst_bus_set_flushing(bus, TRUE);
      gst_bus_set_flushing(bus, FALSE);
      gst_bus_set_sync_handler(bus, onBusMessage, this, nullptr);
    }
    gst_object_unref(bus);
    if (!ok)
      fail(text);
    return ok;
  }

  // Runs on the thread that posts the message. It only stores the end's error text and passes the
  // current session to onEnd.
  static GstBusSyncReply onBusMessage(GstBus* /*bus*/, GstMessage* msg, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GstMessageType type = GST_MESSAGE_TYPE(msg);
    if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) {
      {
        std::lock_guard lock(self->endMutex);
        // An end of stream clears endError, so finish() records a reached end rather than an
        // error.
        self->endError = type == GST_MESSAGE_ERROR ? pipeline::takeError(msg) : std::string();
      }
      if (self->onEnd)
        self->onEnd(self->session.load());
    }
    // Nobody reads the bus afterwards: nothing may pile up on it.
    return GST_BUS_DROP;
  }

  void release() noexcept {
    if (pipeline != nullptr) {
      // The pipeline goes to NULL before its handler is removed and it is unreferenced.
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
    // Any notice still in flight from the released pipeline becomes stale.
    ++session;
    state = State::Closed;
    atEnd = false;
  }

  GstFormat positionFormat() const {
    // A CD counts positions in tracks through the framework's "track" format. Everything else
    // counts in time.
    return kind == Kind::CDAudio ? gst_format_get_by_nick("track") : GST_FORMAT_TIME;
  }

  std::int64_t fromFormat(gint64 v) const {
    // In time format, nanoseconds become milliseconds: 1500000000 gives 1500.
    return positionFormat() == GST_FORMAT_TIME ? v / static_cast<gint64>(GST_MSECOND) : v;
  }

  bool seekTo(std::int64_t position) {
    if (pipeline == nullptr)
      return fail(kUnknownError);
    GstFormat format = positionFormat();
    // Milliseconds become nanoseconds: 2500 gives 2500000000. A track number is passed as is.
    gint64 target =
        format == GST_FORMAT_TIME ? position * static_cast<gint64>(GST_MSECOND) : position;
    // FLUSH drops queued data so the jump takes effect at once. ACCURATE lands on the exact
    // position, not the nearest keyframe.
    auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    ++session;  // an end notice from before the seek no longer counts
    if (!gst_element_seek_simple(pipeline, format, flags, target))
      return fail(kUnknownError);
    // A successful seek always leaves the end, including the seek to the length that toEnd sets
    // back afterwards.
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
  // Every opening starts from a closed device, so the old pipeline, descriptor and pending notices
  // are gone.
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
  // The context refers to this device's counters, so the sinks the builders make add to them.
  pipeline::Context ctx{d.backend, d.audioNs, d.videoNs, {}};
  if (k == Kind::CDAudio) {
    // The CD pipeline ignores fileName and stores the drive's file in cdDevice for eject().
    d.pipeline = pipeline::buildCd(ctx, d.cdDevice);
  } else {
    // What each device needs to play at all; checked also when it opens alone.
    if (const std::string missing = pipeline::missingElement(d.backend, k); !missing.empty())
      return d.fail(pipeline::missingText(missing));
    if (k == Kind::Sequencer && d.backend.soundFont().empty()) {
      return d.fail("Aucune banque de sons General MIDI n'est installée.");
    }
    // With no file, the device opens alone and has no pipeline. abilities().play is false, and
    // play, pause and seek refuse.
    if (fileName.empty()) {
      d.kind = k;
      d.state = State::Stopped;
      return true;
    }
    d.pipeline = d.buildFor(ctx, k, fileName);
  }
  // release() closes the descriptor that buildFor may already have opened.
  if (d.pipeline == nullptr) {
    d.release();
    return d.fail(ctx.error);
  }
  // Builders return a floating pipeline. This takes ownership, and release() drops it.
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
  // Set by toEnd or by finish() after an end of stream without error.
  if (d.atEnd) {
    // Played to its end and not rewound: there is nothing left to play.
    if (!rewindAtEnd)
      return true;
    if (!d.seekTo(0))
      return false;
  }
  // Bumped before PLAYING so that a notice from before this start is ignored.
  ++d.session;
  // An asynchronous change returns ASYNC, which is accepted. Only FAILURE refuses.
  if (gst_element_set_state(d.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    return d.fail(kUnknownError);
  }
  d.state = State::Playing;
  d.error.clear();
  return true;
}

bool Device::pause() {
  Impl& d = *impl_;
  // Only a playing device can pause.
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
  // A device opened alone is Stopped without a pipeline, so stop() succeeds on it.
  if (d.state == State::Closed)
    return d.fail(kUnknownError);
  if (d.pipeline != nullptr) {
    ++d.session;
    // Stopped is PAUSED to the framework, so the position is kept.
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
  // On a CD the end is the next track: at track 3 this seeks to track 4.
  if (d.kind == Kind::CDAudio)
    return d.seekTo(position() + 1);
  std::int64_t len = length();
  // An unknown length (0) refuses.
  if (len <= 0 || !d.seekTo(len))
    return false;
  // With atEnd set, position() reports the length and play(false) does nothing.
  d.atEnd = true;
  return true;
}

bool Device::step(int frames) {
  Impl& d = *impl_;
  if (d.pipeline == nullptr || !abilities().step || frames == 0)
    return d.fail(kUnknownError);
  // Frames are stepped from a paused pipeline.
  if (d.state == State::Playing && !pause())
    return false;
  if (frames > 0) {
    ++d.session;
    // A step of `frames` buffers at rate 1.0, with flush TRUE and intermediate FALSE.
    GstEvent* ev =
        gst_event_new_step(GST_FORMAT_BUFFERS, static_cast<guint64>(frames), 1.0, TRUE, FALSE);
    return gst_element_send_event(d.pipeline, ev) ? true : d.fail(kUnknownError);
  }
  // Back: one frame's duration per step.
  return d.seekTo(std::max<std::int64_t>(0, position() + frames * pipeline::frameMs(d.pipeline)));
}

bool Device::eject() {
  Impl& d = *impl_;
  if (!abilities().eject)
    return d.fail(kUnknownError);
  // The pipeline goes to NULL before the eject, and the state becomes Stopped whether or not the
  // eject works.
  if (d.pipeline != nullptr)
    gst_element_set_state(d.pipeline, GST_STATE_NULL);
  ++d.session;
  const bool ok = pipeline::ejectDisc(d.cdDevice);
  d.state = State::Stopped;
  return ok ? true : d.fail(kUnknownError);
}

bool Device::finish(std::uint64_t session) {
  Impl& d = *impl_;
  // Ignored when the notice is stale, the device is closed, or it is no longer playing.
  if (d.pipeline == nullptr || session != d.session.load() || d.state != State::Playing) {
    return false;
  }
  std::string text;
  {
    std::lock_guard lock(d.endMutex);
    text = d.endError;
  }
  // The device stays at the end in PAUSED, as after stop().
  gst_element_set_state(d.pipeline, GST_STATE_PAUSED);
  d.state = State::Stopped;
  // An error ends playback without atEnd, and error() gets the text.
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
  // A closed device has every ability false. record is never set.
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
  // At the end, the full length is reported rather than whatever position the pipeline answers.
  if (std::int64_t len = length(); d.atEnd && len > 0)
    return len;
  gint64 pos = 0;
  // A failed query or a negative position counts as 0.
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

}  // namespace media
