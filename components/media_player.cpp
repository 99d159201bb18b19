/*
 * Puts a media device behind the player's buttons. open builds a device from the backend, opens
 * the file with an optional video window and records any error. Button commands then go through
 * requireOpen and keep, which set the error text and call refresh. refresh derives the mode and
 * the enabled buttons from the device's state and abilities, so it follows each change that can
 * alter them. End-of-playback notices cross from a streaming thread to the user-interface thread
 * through the poster, guarded by a weak pointer to alive_.
 */
#include "components/media_player.h"

#include <algorithm>

#include "media/backend.h"
#include "media/device.h"
#include "platform/errors.h"

namespace vcl {
namespace {

// The error text for a command given while no device is open.
constexpr const char* kNoDevice = "Aucun périphérique MCI ouvert";

media::Kind kindOf(TMPDeviceTypes type) {
  switch (type) {
    case dtWaveAudio:
      return media::Kind::WaveAudio;
    case dtSequencer:
      return media::Kind::Sequencer;
    case dtAVIVideo:
      return media::Kind::AVIVideo;
    case dtCDAudio:
      return media::Kind::CDAudio;
    case dtAutoSelect:
      break;
  }
  // dtAutoSelect, and any other value, map to AutoSelect.
  return media::Kind::AutoSelect;
}

TMPModes modeOf(media::State state) {
  switch (state) {
    case media::State::Stopped:
      return TMPModes::mpStopped;
    case media::State::Playing:
      return TMPModes::mpPlaying;
    case media::State::Paused:
      return TMPModes::mpPaused;
    case media::State::Closed:
      break;
  }
  // A closed device maps to not-ready, which refresh treats as nothing open.
  return TMPModes::mpNotReady;
}

}  // namespace

TMediaPlayer::TMediaPlayer(std::string name, TControl* parent, int left, int top, int width,
                           int height)
    : TControl(std::move(name), parent, left, top, width, height) {}

// The device stops and its streaming threads end before the player goes;
// views are not told, as they may be gone already.
TMediaPlayer::~TMediaPlayer() {
  device_.reset();
  if (window_ != 0 && videoWindows_ != nullptr)
    videoWindows_->closeWindow(window_);
}

bool TMediaPlayer::Loaded(std::string* error) {
  // Without auto-open, loading succeeds and nothing is opened.
  if (!autoOpen_)
    return true;
  return open(error);
}

void TMediaPlayer::Open() {
  std::string error;
  if (!open(&error))
    throw platform::Exception(error);
}

bool TMediaPlayer::open(std::string* error) {
  // Any device already open is closed first, so each open starts from a fresh device.
  Close();
  // Stays the unknown-error text when there is no backend.
  std::string text = media::kUnknownError;
  bool ok = false;
  if (backend_ != nullptr) {
    device_ = std::make_unique<media::Device>(*backend_);
    // Runs on a streaming thread: only hands the notice to the user-interface
    // thread, where the player may be gone by the time it arrives.
    device_->setEndHandler([this, alive = std::weak_ptr<int>(alive_)](std::uint64_t session) {
      // poster_ is read once into a local, so the check and the call use the same pointer.
      if (UiPoster* poster = poster_) {
        poster->post([this, alive, session] {
          // The lock fails once alive_ has gone with the player, and the queued call then does
          // nothing.
          if (alive.lock())
            endOfPlayback(session);
        });
      }
    });
    const media::Kind kind = kindOf(deviceType_);
    const std::uintptr_t window = videoWindowFor(kind);
    // A resolver, when set, maps a non-empty file name before opening; an empty name is passed as
    // it is.
    ok = device_->open(kind, fileName_.empty() || !resolver_ ? fileName_ : resolver_(fileName_),
                       window);
    if (ok && window != 0) {
      // Kept while the device is open, shown once it has a video to show.
      window_ = window;
      int width = 0, height = 0;
      if (device_->videoSize(width, height))
        videoWindows_->showWindow(window, width, height);
    } else if (window != 0) {
      videoWindows_->closeWindow(window);  // not opened: the output has let go of it
    }
    if (!ok) {
      text = device_->error();
      device_.reset();
    }
  }
  // Success clears any earlier error.
  setError(ok ? std::string() : text);
  refresh();
  if (!ok && error != nullptr)
    *error = text;
  return ok;
}

void TMediaPlayer::Play() {
  if (!IsOpen())
    throw platform::Exception(kNoDevice);
  // keep records the device's error text when play fails.
  keep(device_->play(autoRewind_));
}

std::uintptr_t TMediaPlayer::videoWindowFor(media::Kind kind) {
  // 0 means no video window.
  if (videoWindows_ == nullptr || fileName_.empty())
    return 0;
  // For auto-select the device picks the kind from the file name, so a window opens only for video
  // kinds.
  if (kind == media::Kind::AutoSelect)
    kind = media::Device::kindForFile(fileName_);
  if (kind != media::Kind::AVIVideo && kind != media::Kind::Generic)
    return 0;
  // Titled with the file's name, without its folder.
  const std::size_t slash = fileName_.find_last_of("\\/");
  // "C:\clips\a.avi" gives the title "a.avi".
  const std::string title = slash == std::string::npos ? fileName_ : fileName_.substr(slash + 1);
  // The window's close callback closes the player.
  return videoWindows_->openWindow(title, [this] { Close(); });
}

void TMediaPlayer::Close() noexcept {
  if (device_ != nullptr) {
    device_->close();
    device_.reset();
  }
  // Once the output no longer draws in it.
  if (window_ != 0) {
    if (videoWindows_ != nullptr)
      videoWindows_->closeWindow(window_);
    window_ = 0;
  }
  refresh();
}

bool TMediaPlayer::requireOpen() {
  if (IsOpen())
    return true;
  setError(kNoDevice);
  return false;
}

void TMediaPlayer::keep(bool ok) {
  // An empty error text marks the last command as successful.
  setError(ok ? std::string() : device_->error());
  refresh();
}

void TMediaPlayer::Pause() {
  if (requireOpen()) {
    // Pause on a paused device resumes play, so the button toggles.
    keep(mode_ == TMPModes::mpPaused ? device_->play(autoRewind_) : device_->pause());
  }
}

void TMediaPlayer::Stop() {
  if (requireOpen())
    keep(device_->stop());
}

void TMediaPlayer::Next() {
  if (requireOpen())
    keep(device_->toEnd());
}

void TMediaPlayer::Previous() {
  if (!requireOpen())
    return;
  bool tracks = device_->abilities().tracks;
  // With tracks, Previous seeks one position back, never below 0; without tracks, it goes to the
  // start.
  keep(device_->seek(tracks ? std::max<std::int64_t>(0, device_->position() - 1) : 0));
}

void TMediaPlayer::Step() {
  if (requireOpen())
    keep(device_->step(1));
}

void TMediaPlayer::Back() {
  if (requireOpen())
    keep(device_->step(-1));
}

// None of the devices records.
void TMediaPlayer::StartRecording() {
  // When a device is open, this always reports the unknown-error text.
  if (requireOpen())
    setError(media::kUnknownError);
}

void TMediaPlayer::Eject() {
  if (requireOpen())
    keep(device_->eject());
}

std::int64_t TMediaPlayer::Position() const {
  return device_ != nullptr ? device_->position() : 0;
}

std::int64_t TMediaPlayer::Length() const {
  return device_ != nullptr ? device_->length() : 0;
}

void TMediaPlayer::userButton(TMPBtnType button) {
  // A button that refresh left disabled does nothing.
  if (!ButtonEnabled(button))
    return;
  switch (button) {
    case btPlay:
      Play();
      break;
    case btPause:
      Pause();
      break;
    case btStop:
      Stop();
      break;
    case btNext:
      Next();
      break;
    case btPrev:
      Previous();
      break;
    case btStep:
      Step();
      break;
    case btBack:
      Back();
      break;
    case btRecord:
      StartRecording();
      break;
    case btEject:
      Eject();
      break;
  }
}

void TMediaPlayer::endOfPlayback(std::uint64_t session) {
  // Only a notice that the device accepts for this session changes anything.
  if (device_ == nullptr || !device_->finish(session))
    return;
  // An error raised during playback is shown; without one, any earlier error text stays.
  if (!device_->error().empty())
    setError(device_->error());
  refresh();
}

void TMediaPlayer::setError(const std::string& text) {
  assign(error_, text, Property::Error);
}

void TMediaPlayer::refresh() {
  media::State state = device_ != nullptr ? device_->state() : media::State::Closed;
  TMPModes mode = modeOf(state);
  media::Abilities can = device_ != nullptr ? device_->abilities() : media::Abilities{};
  bool open = mode != TMPModes::mpNotReady;
  bool running = mode == TMPModes::mpPlaying || mode == TMPModes::mpPaused;
  // Every button stays disabled while nothing is open.
  std::array<bool, kMediaButtonCount> enabled{};
  if (open) {
    // Play is offered unless the device is already playing; Pause and Stop only while it is
    // playing or paused.
    enabled[btPlay] = can.play && mode != TMPModes::mpPlaying;
    enabled[btPause] = can.play && running;
    enabled[btStop] = can.play && running;
    enabled[btNext] = can.play;
    enabled[btPrev] = can.play;
    enabled[btStep] = can.step;
    enabled[btBack] = can.step;
    enabled[btRecord] = can.record;
    enabled[btEject] = can.eject;
  }
  // Mode and buttons each go through assign with their own property notice.
  assign(mode_, mode, Property::Mode);
  assign(enabled_, enabled, Property::Buttons);
}

}  // namespace vcl
