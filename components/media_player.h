// The media player component: drives one multimedia device (wave audio, MIDI
// sequencer, AVI video, audio CD, or a device chosen by the file's extension)
// and keeps the state of its bar of nine buttons. Views learn of changes to
// "Mode", "FileName", "Buttons" and "Error" through the component observer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "components/control.h"
#include "components/ports.h"

namespace media {
class Backend;
class Device;
enum class Kind;
}  // namespace media

namespace vcl {

enum TMPDeviceTypes { dtAutoSelect, dtWaveAudio, dtSequencer, dtAVIVideo, dtCDAudio };

// mpNotReady is a closed player (no device).
enum class TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

// The bar's buttons, from left to right.
enum TMPBtnType { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject };
inline constexpr int kMediaButtonCount = 9;

class TMediaPlayer : public TControl {
 public:
  TMediaPlayer(std::string name, TControl* parent, int left, int top, int width, int height);
  ~TMediaPlayer() override;  // closes the device

  void SetDeviceType(TMPDeviceTypes type) { deviceType_ = type; }
  bool AutoOpen() const { return autoOpen_; }
  void SetAutoOpen(bool v) { autoOpen_ = v; }
  void SetAutoRewind(bool v) { autoRewind_ = v; }
  // The file the next opening opens; empty means the device alone.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& name) { assign(fileName_, name, Property::FileName); }
  // Turns FileName into the path the device opens (a lettered path into the
  // file system's own); without one, FileName is opened as it stands.
  void SetPathResolver(std::function<std::string(const std::string&)> resolver) {
    resolver_ = std::move(resolver);
  }

  // Where devices come from, and how the end of playback reaches the
  // user-interface thread. Without a backend no device opens; without a
  // poster the end of playback is not seen by the player.
  void SetBackend(media::Backend* backend) { backend_ = backend; }
  void SetUiPoster(UiPoster* poster) { poster_ = poster; }
  // Where a video shows: windows the view makes (none: the video output's
  // own). A window closed by the user closes the player.
  void SetVideoWindows(VideoWindowPort* windows) { videoWindows_ = windows; }

  // Loading of the window is over: with AutoOpen, open the device now. A
  // device that cannot open leaves the player closed; returns false and the
  // device's message in *error instead of raising.
  bool Loaded(std::string* error = nullptr);

  // Closes any open device, then opens one of DeviceType with FileName.
  // Raises platform::Exception with the device's error text, or
  // "Code d'erreur inconnu"; the player then stays closed.
  void Open();
  // Raises "Aucun périphérique MCI ouvert" when closed. Returns at once; a
  // refusal by the device is kept in Error() and not raised.
  void Play();
  // Stops playback and releases the device; never raises.
  void Close() noexcept;

  // Button operations on an open device; a refusal is kept in Error().
  void Pause();  // pauses, or resumes when paused
  void Stop();
  void Next();      // to the end, or to the next track of a CD
  void Previous();  // to the start, or to the previous track of a CD
  void Step();      // one frame forward
  void Back();      // one frame back
  void StartRecording();
  void Eject();

  TMPModes Mode() const { return mode_; }
  bool IsOpen() const { return mode_ != TMPModes::mpNotReady; }
  // Position and length in milliseconds; a CD counts in tracks.
  std::int64_t Position() const;
  std::int64_t Length() const;
  // The last refusal of the device ("" after a success).
  const std::string& Error() const { return error_; }

  // The open device (null when closed), for what a view or a test reads of it.
  const media::Device* device() const { return device_.get(); }

  // The bar of buttons: each is enabled from the device's abilities and mode.
  bool ButtonEnabled(TMPBtnType button) const { return enabled_[static_cast<std::size_t>(button)]; }
  // What a click on a bar button does.
  void userButton(TMPBtnType button);

  // Runs on the user-interface thread when the device has reached the end of
  // playback `session` (posted by the device's end notice).
  void endOfPlayback(std::uint64_t session);

 private:
  void refresh();  // mode and buttons from the device, notifying changes
  void setError(const std::string& text);
  void keep(bool ok);  // records a device operation's refusal, then refreshes
  bool open(std::string* error);
  bool requireOpen();
  // A window for the video of the file about to open, when it may have one.
  std::uintptr_t videoWindowFor(media::Kind kind);

  TMPDeviceTypes deviceType_ = dtAutoSelect;
  bool autoOpen_ = false;
  bool autoRewind_ = true;
  std::string fileName_;
  std::function<std::string(const std::string&)> resolver_;
  media::Backend* backend_ = nullptr;
  UiPoster* poster_ = nullptr;
  VideoWindowPort* videoWindows_ = nullptr;
  std::uintptr_t window_ = 0;  // the video's window while the device is open
  std::unique_ptr<media::Device> device_;
  TMPModes mode_ = TMPModes::mpNotReady;
  std::array<bool, kMediaButtonCount> enabled_{};
  std::string error_;
  // Expires with the player, so that a late end notice does nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vcl
