// The program's one entry to the multimedia framework: starts it, and chooses
// the outputs that every device plays into. Plain C++: no framework header
// leaks out of media/.
#pragma once

#include <string>
#include <vector>

namespace media {

struct BackendOptions {
  // Decoded media goes to sinks that discard it, in real time. The variable
  // FM_FAKE_SINKS=1 in the environment forces this too.
  bool fakeSinks = false;
  // The sound outputs tried in turn, best first: the user's sound server,
  // then a card through ALSA.
  std::vector<std::string> soundOutputs = {"pulsesink", "alsasink"};
};

class Backend {
 public:
  explicit Backend(BackendOptions options = {});
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  ~Backend();

  // False when the framework could not start; initError() says why.
  bool ready() const { return ready_; }
  const std::string& initError() const { return initError_; }

  // Element factory names of the chosen outputs: a real sound output or
  // video window when the machine has one, "fakesink" otherwise.
  const std::string& audioSink() const { return audioSink_; }
  const std::string& videoSink() const { return videoSink_; }
  // Sound was asked for, but none of the sound outputs could be made: the
  // devices play into a silent one.
  bool soundSilent() const { return soundSilent_; }

  // The General MIDI soundfont the sequencer plays with ("" when none is installed).
  const std::string& soundFont() const { return soundFont_; }

  // Whether the framework has an element factory of that name.
  bool hasElement(const std::string& factory) const;

 private:
  bool ready_ = false;
  std::string initError_;
  std::string audioSink_;
  std::string videoSink_;
  std::string soundFont_;
  bool soundSilent_ = false;
};

}  // namespace media
