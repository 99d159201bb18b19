// Test helpers for the media layer: media files made by the framework's own
// encoders, and wave and MIDI files written byte by byte.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_tree.h"

namespace media {
class Backend;
}

namespace mediatest {

// One backend for the test program: fake sinks by the environment
// (FM_FAKE_SINKS=1), real ones when the tests run on a display of their own
// (scripts/with-xvfb.sh).
media::Backend& backend();
// True on that display of their own (FM_XVFB=1).
bool onVirtualDisplay();

// Runs `pipeline` (a launch description ending in an encoder or muxer) into
// `file`. Returns "" or why it could not (a missing element).
std::string encode(const std::string& file, const std::string& pipeline);

// The files the tests play, made once per test program: tone.wav (0.5 s),
// tone2.wav (0.3 s), chanson.mp3 (0.5 s), clip.avi (0.5 s of video),
// clip.mpg (0.52 s of video), the waveForms() and aviCodecs(), note.mid and note.rmi (0.5 s), and
// files that are not what their names say: note-midi.wav, texte.wav, texte.mp3, and the empty
// vide.wav. A file whose encoder is missing here is absent, and missing() gives the reason for
// skipping its cases.
class SampleMedia {
 public:
  static const SampleMedia& get();
  std::string path(const std::string& name) const { return folder_.path(name); }
  std::string missing(const std::string& name) const;

 private:
  SampleMedia();
  void make(const std::string& name, const std::string& pipeline);

  fmtest::TempTree folder_{"fm-media"};
  std::map<std::string, std::string> skipped_;
};

// A wave file as common writers lay it out, byte by byte: the format header,
// a "fact" chunk for compressed data, the data chunk followed by its pad
// byte when its size is odd, and optionally a LIST chunk after the data.
struct WaveForm {
  const char* name;
  std::uint16_t format;  // the format tag (0xFFFE: extensible, of `sub`)
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint16_t bits;
  std::uint32_t frames;   // of the whole file
  std::uint16_t sub = 0;  // an extensible header's sub-format
  bool listAfterData = false;
};
std::string waveFile(const WaveForm& form);
// The forms written into SampleMedia, each one to play for its frames / rate.
const std::vector<WaveForm>& waveForms();

// AVI files of common codecs, 1 s of 64 x 48 video at 10 frames a second.
struct AviCodec {
  std::string name;
  std::string encoder;  // a launch description
  std::string fourcc;   // when not empty, the code the file is labelled with instead of the muxer's
};
const std::vector<AviCodec>& aviCodecs();

// A Standard MIDI File of one half-second note, byte by byte.
std::string standardMidi();
// The same music in a RIFF RMID wrapper.
std::string riffMidi(const std::string& smf);

}  // namespace mediatest
