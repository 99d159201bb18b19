/*
 * Holds what every pipeline builder shares. It turns framework errors into French messages, checks
 * the factories each kind of device needs, and makes elements and sinks. Each sink's pad probe
 * adds the duration of every buffer it receives to a Context counter. Builders create their
 * elements with makeElement, which records the first missing factory, and then pass them to
 * audioChain. audioChain either returns a floating, linked pipeline or frees every part and puts
 * the reason in ctx.error.
 */
#include "media/pipeline.h"

#include <gst/audio/audio.h>

#include <vector>

#include "media/backend.h"

namespace media::pipeline {
namespace {

// The duration of a buffer that reached a sink, from its timestamps or, when
// it has none, from its size and the pad's format.
GstClockTime bufferDuration(GstPad* pad, GstBuffer* buf) {
  // The buffer's own duration wins when it has one.
  GstClockTime dur = GST_BUFFER_DURATION(buf);
  if (GST_CLOCK_TIME_IS_VALID(dur))
    return dur;
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (caps == nullptr)
    return 0;
  dur = 0;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  // Raw audio lasts its frame count at the rate. With 4 bytes per frame at 44100 Hz, 17640 bytes
  // are 4410 frames, which is 100 ms.
  if (gst_structure_has_name(s, "audio/x-raw")) {
    GstAudioInfo info;
    if (gst_audio_info_from_caps(&info, caps) && info.bpf > 0 && info.rate > 0) {
      dur = gst_util_uint64_scale(gst_buffer_get_size(buf) / static_cast<guint>(info.bpf),
                                  GST_SECOND, static_cast<guint64>(info.rate));
    }
  } else {
    gint num = 0, den = 1;
    // Any other buffer counts as one frame of the framerate: 25/1 gives 40 ms. Without a framerate
    // it adds 0.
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
    // Runs on streaming threads, so the sum is an atomic add.
    static_cast<std::atomic<std::int64_t>*>(counter)->fetch_add(
        static_cast<std::int64_t>(bufferDuration(pad, buf)));
  }
  return GST_PAD_PROBE_OK;
}

}  // namespace

// Their own messages are English unless a translation happens to be
// installed and the locale French.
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
  // Matching is by GError domain and code, and the first match wins. Anything unlisted gets the
  // generic device error.
  for (const Known& k : known) {
    if (err->domain == k.domain && err->code == k.code)
      return k.text;
  }
  return "Erreur du périphérique multimédia.";
}

std::string takeError(GstMessage* msg) {
  GError* err = nullptr;
  // Only the GError is taken. The debug string is not asked for.
  gst_message_parse_error(msg, &err, nullptr);
  std::string text = errorText(err);
  if (err != nullptr)
    g_error_free(err);
  return text;
}

std::string missingElement(const Backend& backend, Kind kind) {
  // Factories are checked in list order, so MIDI reports midiparse before fluiddec. Any kind other
  // than the three listed needs playbin.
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

GstElement* makeElement(const char* factory, std::string& missing) {
  GstElement* e = gst_element_factory_make(factory, nullptr);
  // Only the first absent factory is recorded, so the message names the first one the builder
  // asked for.
  if (e == nullptr && missing.empty())
    missing = factory;
  return e;
}

GstElement* makeSink(const std::string& factory, std::atomic<std::int64_t>& counter) {
  GstElement* sink = gst_element_factory_make(factory.c_str(), nullptr);
  if (sink == nullptr)
    return nullptr;
  // Discarded media still flows in real time, so playback lasts as long.
  if (factory == "fakesink")
    g_object_set(sink, "sync", TRUE, nullptr);
  // A buffer probe on the sink pad counts each buffer that reaches the sink.
  if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &counter, nullptr);
    gst_object_unref(pad);
  }
  return sink;
}

GstElement* audioChain(Context& ctx, GstElement* source, std::initializer_list<GstElement*> middle,
                       std::string missing) {
  GstElement* conv = makeElement("audioconvert", missing);
  GstElement* res = makeElement("audioresample", missing);
  GstElement* sink = makeSink(ctx.backend.audioSink(), ctx.audioNs);
  std::vector<GstElement*> chain{source};
  chain.insert(chain.end(), middle.begin(), middle.end());
  chain.insert(chain.end(), {conv, res, sink});
  // Besides a named missing factory, every element, the source and middle ones included, must be
  // non-null.
  bool complete = missing.empty() && sink != nullptr;
  for (GstElement* e : chain)
    complete = complete && e != nullptr;
  if (!complete) {
    for (GstElement* e : chain) {
      // Ref-sink then unref frees a floating element and a sunk one alike.
      if (e != nullptr)
        gst_object_unref(gst_object_ref_sink(e));
    }
    // When no factory was named, the message names the audio sink.
    return ctx.fail(missingText(missing.empty() ? ctx.backend.audioSink() : missing));
  }
  GstElement* p = gst_pipeline_new(nullptr);
  // The bin takes each element, so unreferencing the pipeline frees them all.
  for (GstElement* e : chain)
    gst_bin_add(GST_BIN(p), e);
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    // Elements are linked in order: source, middle, audioconvert, audioresample, sink. A failed
    // link frees the whole pipeline.
    if (!gst_element_link(chain[i], chain[i + 1])) {
      gst_object_unref(gst_object_ref_sink(p));
      return ctx.fail(kUnknownError);
    }
  }
  // Returned floating, and the caller takes ownership.
  return p;
}

}  // namespace media::pipeline
