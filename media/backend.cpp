#include "media/backend.h"

#include <gst/gst.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace media {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

bool factoryExists(const char* name) {
  GstElementFactory* f = gst_element_factory_find(name);
  if (f == nullptr)
    return false;
  gst_object_unref(f);
  return true;
}

// Whether an output of this factory works here: it must reach the READY
// state, where a sound output connects to its server or card and a video
// output to the display (an X server without an Xv port refuses Xv there).
bool sinkWorks(const char* factory) {
  GstElement* sink = gst_element_factory_make(factory, nullptr);
  if (sink == nullptr)
    return false;
  gst_object_ref_sink(sink);
  const bool ok = gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
  gst_element_set_state(sink, GST_STATE_NULL);
  gst_object_unref(sink);
  return ok;
}

std::string firstWorking(std::initializer_list<const char*> candidates) {
  for (const char* name : candidates) {
    if (sinkWorks(name))
      return name;
  }
  return "fakesink";
}

struct Outputs {
  std::string audio;
  std::string video;
};

// Probed once per process, best first: opening a display or a sound server
// again for every player would only repeat the same answer.
const Outputs& probedOutputs() {
  static const Outputs outputs = [] {
    Outputs o;
    o.audio = firstWorking({"pulsesink", "alsasink"});
    // Without a display the window sinks are not even tried: some of them
    // abort instead of failing.
    if (envSet("WAYLAND_DISPLAY"))
      o.video = firstWorking({"waylandsink"});
    if ((o.video.empty() || o.video == "fakesink") && envSet("DISPLAY"))
      o.video = firstWorking({"xvimagesink", "ximagesink", "glimagesink"});
    if (o.video.empty())
      o.video = "fakesink";
    return o;
  }();
  return outputs;
}

}  // namespace

Backend::Backend(BackendOptions options) {
  GError* err = nullptr;
  if (!gst_init_check(nullptr, nullptr, &err)) {
    initError_ = "Le système multimédia n'a pas pu démarrer.";
    if (err != nullptr)
      g_error_free(err);
    return;
  }
  ready_ = true;
  const char* force = std::getenv("FM_FAKE_SINKS");
  bool fake = options.fakeSinks || (force != nullptr && std::string_view(force) == "1");
  if (fake) {
    audioSink_ = videoSink_ = "fakesink";
  } else {
    const Outputs& outputs = probedOutputs();
    audioSink_ = outputs.audio;
    videoSink_ = outputs.video;
  }
  for (const char* path : kSoundFonts) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
      soundFont_ = path;
      break;
    }
  }
}

Backend::~Backend() = default;

bool Backend::hasElement(const std::string& factory) const {
  return ready_ && factoryExists(factory.c_str());
}

}  // namespace media
