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

// A sound server to talk to: its socket in the user's runtime folder, or an
// address given in the environment.
bool pulseAvailable() {
  if (envSet("PULSE_SERVER"))
    return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime != nullptr && fs::exists(fs::path(runtime) / "pulse" / "native", ec);
}

// A sound card with a playback device.
bool alsaAvailable() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/dev/snd", ec)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("pcmC") && name.ends_with("p"))
      return true;
  }
  return false;
}

std::string chooseAudioSink() {
  if (factoryExists("pulsesink") && pulseAvailable())
    return "pulsesink";
  if (factoryExists("alsasink") && alsaAvailable())
    return "alsasink";
  return "fakesink";
}

// The automatic video sink crashes without a display, so a window sink is
// chosen only when a display is there.
std::string chooseVideoSink() {
  if (envSet("WAYLAND_DISPLAY") && factoryExists("waylandsink"))
    return "waylandsink";
  if (envSet("DISPLAY")) {
    for (const char* name : {"xvimagesink", "ximagesink", "glimagesink"}) {
      if (factoryExists(name))
        return name;
    }
  }
  return "fakesink";
}

}  // namespace

Backend::Backend(BackendOptions options) {
#ifdef FM_GST_REGISTRY
  // A registry per build, so that parallel runs do not rewrite a shared one.
  setenv("GST_REGISTRY", FM_GST_REGISTRY, 0);
#endif
  GError* err = nullptr;
  if (!gst_init_check(nullptr, nullptr, &err)) {
    initError_ = err != nullptr ? err->message : "Code d'erreur inconnu";
    if (err != nullptr)
      g_error_free(err);
    return;
  }
  ready_ = true;
  const char* force = std::getenv("FM_FAKE_SINKS");
  bool fake = options.fakeSinks || (force != nullptr && std::string_view(force) == "1");
  audioSink_ = fake ? "fakesink" : chooseAudioSink();
  videoSink_ = fake ? "fakesink" : chooseVideoSink();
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
