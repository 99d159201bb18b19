// AVI video and every other file the framework can decode: playbin, with its
// outputs chosen here, never the automatic ones.
#include <algorithm>

#include "media/backend.h"
#include "media/pipeline.h"

namespace media::pipeline {

// Without `video` it plays sound only and has no video output at all, so that
// a picture in a sound file (a cover) opens no window.
GstElement* playbin(Context& ctx, const std::string& uri, bool video) {
  std::string missing;
  GstElement* p = makeElement("playbin", missing);
  GstElement* as = makeSink(ctx.backend.audioSink(), ctx.audioNs);
  GstElement* vs = video ? makeSink(ctx.backend.videoSink(), ctx.videoNs) : nullptr;
  if (p == nullptr || as == nullptr || (video && vs == nullptr)) {
    for (GstElement* e : {p, as, vs}) {
      if (e != nullptr)
        gst_object_unref(gst_object_ref_sink(e));
    }
    return ctx.fail(missingText(missing.empty() ? ctx.backend.audioSink() : missing));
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

GstElement* buildPlaybin(Context& ctx, const std::string& fileName, const std::string& shownName,
                         bool video) {
  GError* err = nullptr;
  gchar* uri = gst_filename_to_uri(fileName.c_str(), &err);
  if (uri == nullptr) {
    if (err != nullptr)
      g_error_free(err);
    return ctx.fail("Nom de fichier incorrect : " + shownName);
  }
  GstElement* p = playbin(ctx, uri, video);
  g_free(uri);
  return p;
}

// At the video's rate; 25 frames a second when unknown.
std::int64_t frameMs(GstElement* playbin) {
  std::int64_t ms = 40;
  GstElement* sink = nullptr;
  g_object_get(playbin, "video-sink", &sink, nullptr);
  if (sink == nullptr)
    return ms;
  if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
      gint num = 0, den = 1;
      if (gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &num, &den) &&
          num > 0) {
        ms = std::max<std::int64_t>(1, 1000LL * den / num);
      }
      gst_caps_unref(caps);
    }
    gst_object_unref(pad);
  }
  gst_object_unref(sink);
  return ms;
}

}  // namespace media::pipeline
