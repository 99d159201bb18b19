// The pipelines behind a device, inside media/ only: what every builder
// shares (the outputs, which count what they render; chains that end in the
// sound output; the framework's errors in the user's words), and one builder
// per kind of device, each in a file of its own:
//   playbin_pipeline.cpp    AVI video and every other file (playbin)
//   wave_pipeline.cpp       wave files laid out here (wave_feeder.*)
//   sequencer_pipeline.cpp  MIDI and RIFF-MIDI
//   cd_pipeline.cpp         the audio CD
// A builder returns a floating pipeline, or nullptr with the reason in the
// context's error (an empty error: nothing is wrong, another builder may try).
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "media/device.h"

namespace media {

class Backend;

namespace pipeline {

struct Context {
  Backend& backend;
  // Decoded media handed to the sinks, in nanoseconds.
  std::atomic<std::int64_t>& audioNs;
  std::atomic<std::int64_t>& videoNs;
  std::string error;  // why the last builder returned nullptr

  GstElement* fail(std::string text) {
    error = std::move(text);
    return nullptr;
  }
};

// The first element the device of `kind` needs that the framework lacks, or "".
std::string missingElement(const Backend& backend, Kind kind);
std::string missingText(const std::string& factory);
// The user's words for a framework error (kUnknownError for none).
std::string errorText(const GError* err);
// The text of an error message.
std::string takeError(GstMessage* msg);

// An element of `factory`; nullptr when the framework lacks it, which
// `missing` then names (unless it names one already).
GstElement* makeElement(const char* factory, std::string& missing);
// An output of `factory` that adds what it renders to `counter`.
GstElement* makeSink(const std::string& factory, std::atomic<std::int64_t>& counter);
// `source`, then `middle`, converted and resampled into the sound output.
GstElement* audioChain(Context& ctx, GstElement* source, std::initializer_list<GstElement*> middle,
                       std::string missing);

// playbin on `uri` with the outputs chosen by the backend. Without `video`
// it has no video output at all.
GstElement* playbin(Context& ctx, const std::string& uri, bool video);
// playbin on a file; `shownName` is the name an error gives.
GstElement* buildPlaybin(Context& ctx, const std::string& fileName, const std::string& shownName,
                         bool video);
// The duration of one frame of the video playing, in milliseconds.
std::int64_t frameMs(GstElement* playbin);

// A wave file whose format this program lays out itself; nullptr with no
// error for any other (playbin then plays it through the framework's parser).
GstElement* buildWave(Context& ctx, const std::string& fileName);

GstElement* buildSequencer(Context& ctx, const std::string& fileName);

// The whole disc of the first drive; `device` receives the drive's file.
GstElement* buildCd(Context& ctx, std::string& device);
bool ejectDisc(const std::string& device);

}  // namespace pipeline
}  // namespace media
