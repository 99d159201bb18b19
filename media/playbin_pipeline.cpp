// AVI video and every other file the framework can decode: playbin, with its
// outputs chosen here, never the automatic ones.
#include <gst/video/videooverlay.h>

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
    // The window the program gives, when it gives one, in place of the one the
    // output would make itself.
    if (ctx.videoWindow != 0 && GST_IS_VIDEO_OVERLAY(vs))
      gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(vs), ctx.videoWindow);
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

namespace {

// The caps the video output of a playbin was given; nullptr without one.
GstCaps* videoCaps(GstElement* pipeline) {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(pipeline), "video-sink") == nullptr)
    return nullptr;
  GstElement* sink = nullptr;
  g_object_get(pipeline, "video-sink", &sink, nullptr);
  if (sink == nullptr)
    return nullptr;
  GstCaps* caps = nullptr;
  if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
    caps = gst_pad_get_current_caps(pad);
    gst_object_unref(pad);
  }
  gst_object_unref(sink);
  return caps;
}

}  // namespace

// At the video's rate; 25 frames a second when unknown.
std::int64_t frameMs(GstElement* playbin) {
  std::int64_t ms = 40;
  if (GstCaps* caps = videoCaps(playbin)) {
    gint num = 0, den = 1;
    if (gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &num, &den) &&
        num > 0) {
      ms = std::max<std::int64_t>(1, 1000LL * den / num);
    }
    gst_caps_unref(caps);
  }
  return ms;
}

bool videoSize(GstElement* pipeline, int& width, int& height) {
  GstCaps* caps = videoCaps(pipeline);
  if (caps == nullptr)
    return false;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  gint w = 0, h = 0, parN = 1, parD = 1;
  const bool sized = gst_structure_get_int(s, "width", &w) &&
                     gst_structure_get_int(s, "height", &h) && w > 0 && h > 0;
  if (!gst_structure_get_fraction(s, "pixel-aspect-ratio", &parN, &parD) || parN <= 0 ||
      parD <= 0) {
    parN = parD = 1;
  }
  gst_caps_unref(caps);
  if (!sized)
    return false;
  width = static_cast<int>(static_cast<std::int64_t>(w) * parN / parD);
  height = h;
  return true;
}

}  // namespace media::pipeline
