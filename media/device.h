// One multimedia device: opens a file (or the device alone), prerolls it,
// plays in the background and reports the end of playback. Plain C++ header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace media {

class Backend;

enum class Kind {
  AutoSelect,  // chosen from the file name's extension
  WaveAudio,
  Sequencer,
  AVIVideo,
  CDAudio,
  Generic,  // anything the framework can decode (the choice for other extensions)
};

enum class State { Closed, Stopped, Playing, Paused };

struct Abilities {
  bool play = false;
  bool record = false;
  bool eject = false;
  bool step = false;    // frame by frame
  bool tracks = false;  // positions count in tracks
};

// The message of a device that gives no error text of its own.
inline constexpr const char* kUnknownError = "Code d'erreur inconnu";

class Device {
 public:
  // Called from a streaming thread when playback `session` has ended (end of
  // stream or a playback error). It must only hand the notice on.
  using EndHandler = std::function<void(std::uint64_t session)>;

  explicit Device(Backend& backend);
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device();

  void setEndHandler(EndHandler handler);

  // Closes first, then opens a device of `kind` with `fileName` (empty: the
  // device alone) and waits, bounded, until it has prerolled. On failure the
  // device is closed and error() holds its text. Only a regular file is
  // played: anything else fails at once, unread ("Accès au fichier refusé").
  // A video shows in `videoWindow` (a native window of the display) when one
  // is given, else in a window the video output makes itself.
  bool open(Kind kind, const std::string& fileName, std::uintptr_t videoWindow = 0);
  // Stops and releases everything; waits until done.
  void close() noexcept;

  // Each returns false when the device refuses; error() then says why.
  bool play(bool rewindAtEnd);  // returns at once
  bool pause();
  bool stop();
  bool seek(std::int64_t position);  // milliseconds, or a track number
  bool toEnd();
  bool step(int frames);  // negative: back
  bool eject();

  // On the owner thread, when the end notice of `session` arrives: the
  // device stops at the end. Stale notices are ignored; returns whether it applied.
  bool finish(std::uint64_t session);

  State state() const;
  Kind kind() const;  // the resolved kind of the open device
  Abilities abilities() const;
  std::int64_t position() const;  // milliseconds, or the track for a CD
  std::int64_t length() const;    // milliseconds, or the number of tracks
  bool atEnd() const;
  const std::string& error() const;

  // The size a video of the open device shows at (its pixels stretched to
  // square ones); false when it has no video.
  bool videoSize(int& width, int& height) const;

  // Decoded media handed to the sinks since the last opening, in nanoseconds.
  std::int64_t renderedAudio() const;
  std::int64_t renderedVideo() const;

  // The device for a file name's extension (".wav", ".mid", ".rmi", ".avi"; any other: Generic).
  static Kind kindForFile(const std::string& fileName);
  // The media type found in the first 4 KiB of a file ("audio/x-wav",
  // "audio/midi", ...), or "" when unknown, empty, unreadable or not a
  // regular file (which is never opened).
  static std::string contentType(Backend& backend, const std::string& fileName);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace media
