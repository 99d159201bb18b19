// MIDI and RIFF-MIDI files: parsed, then synthesised with the General MIDI
// soundfont the backend found.
#include "media/backend.h"
#include "media/pipeline.h"

namespace media::pipeline {

GstElement* buildSequencer(Context& ctx, const std::string& fileName) {
  std::string missing;
  GstElement* src = makeElement("filesrc", missing);
  GstElement* parse = makeElement("midiparse", missing);
  GstElement* synth = makeElement("fluiddec", missing);
  if (src != nullptr)
    g_object_set(src, "location", fileName.c_str(), nullptr);
  if (synth != nullptr)
    g_object_set(synth, "soundfont", ctx.backend.soundFont().c_str(), nullptr);
  return audioChain(ctx, src, {parse, synth}, missing);
}

}  // namespace media::pipeline
