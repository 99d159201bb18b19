#include "media/backend.h"

#include <gst/gst.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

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

std::string firstWorking(const std::vector<std::string>& candidates) {
  for (const std::string& name : candidates) {
    if (sinkWorks(name.c_str()))
      return name;
  }
  return "fakesink";
}

// Probed once per process, best first: opening a display or a sound server
// again for every player would only repeat the same answer.
const std::string& probedVideo() {
  static const std::string video = [] {
    std::string v;
    // Without a display the window sinks are not even tried: some of them
    // abort instead of failing.
    if (envSet("WAYLAND_DISPLAY"))
      v = firstWorking({"waylandsink"});
    if ((v.empty() || v == "fakesink") && envSet("DISPLAY"))
      v = firstWorking({"xvimagesink", "ximagesink", "glimagesink"});
    return v.empty() ? std::string("fakesink") : v;
  }();
  return video;
}

const std::string& probedAudio(const std::vector<std::string>& candidates) {
  static std::map<std::vector<std::string>, std::string> probed;
  auto it = probed.find(candidates);
  if (it == probed.end())
    it = probed.emplace(candidates, firstWorking(candidates)).first;
  return it->second;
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
    audioSink_ = probedAudio(options.soundOutputs);
    videoSink_ = probedVideo();
    soundSilent_ = audioSink_ == "fakesink";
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
