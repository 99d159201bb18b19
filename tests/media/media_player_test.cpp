// The player component on real devices with fake sinks: what the window's
// players rely on, from start-up to the end of playback.
#include "components/media_player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "media/backend.h"
#include "media/device.h"
#include "platform/errors.h"
#include "tests/media/media_kit.h"
#include "tests/support/doubles.h"

namespace {

using mediatest::SampleMedia;
using vcl::TMediaPlayer;
using vcl::TMPModes;

// Built on first call with fake sinks and shared by every player in this program; being a
// function-local static, it stays alive after each test's player is destroyed.
media::Backend& backend() {
  static media::Backend b(media::BackendOptions{.fakeSinks = true});
  return b;
}

// Keeps the name of each property change in arrival order, so a test can compare the whole
// sequence, repeats included.
struct Recorder : vcl::ComponentObserver {
  std::vector<std::string> changes;
  void propertyChanged(vcl::TComponent&, std::string_view property) override {
    changes.emplace_back(property);
  }
};

// One player as the window sets it up, with its own user-interface queue.
struct Fixture : testing::Test {
  // Players post their notices here instead of to a window thread, so mode changes after Play
  // happen only while a test pumps this queue.
  vcl::QueuePoster ui;

  // Sets the player up as the window does: device type, AutoOpen, AutoRewind, then the shared
  // backend and this fixture's queue. AutoOpen defaults to false, so most tests call Open
  // themselves.
  std::unique_ptr<TMediaPlayer> player(vcl::TMPDeviceTypes type, bool autoOpen = false,
                                       bool autoRewind = true) {
    auto p = std::make_unique<TMediaPlayer>("mp", nullptr, 0, 0, 253, 30);
    p->SetDeviceType(type);
    p->SetAutoOpen(autoOpen);
    p->SetAutoRewind(autoRewind);
    p->SetBackend(&backend());
    p->SetUiPoster(&ui);
    return p;
  }
  static std::string file(const char* name) { return SampleMedia::get().path(name); }
  // False when pumpUntil gives up before the player reaches `mode`, which lets callers ASSERT on
  // it rather than hang.
  bool waitMode(const TMediaPlayer& p, TMPModes mode) {
    return ui.pumpUntil([&] { return p.Mode() == mode; });
  }
  // Converts renderedAudio to milliseconds by dividing by 1,000,000 (500,000,000 gives 500).
  // Returns -1 when no device is open, so a nearness check against a duration fails instead of
  // dereferencing null.
  static std::int64_t audioMs(const TMediaPlayer& p) {
    return p.device() != nullptr ? p.device()->renderedAudio() / 1000000 : -1;
  }
};

using Buttons = std::array<bool, vcl::kMediaButtonCount>;
// Index i is the TMPBtnType with value i. The array starts all false, so Buttons{} means every
// button is disabled.
Buttons buttons(const TMediaPlayer& p) {
  Buttons b{};
  for (int i = 0; i < vcl::kMediaButtonCount; ++i) {
    b[static_cast<std::size_t>(i)] = p.ButtonEnabled(static_cast<vcl::TMPBtnType>(i));
  }
  return b;
}

// Before any Open, Play must throw platform::Exception carrying the device's text, and Close must
// leave the mode at mpNotReady.
TEST_F(Fixture, ClosedPlayerRefusesPlayAndCloseIsHarmless) {
  auto p = player(vcl::dtWaveAudio);
  EXPECT_EQ(p->Mode(), TMPModes::mpNotReady);
  EXPECT_EQ(buttons(*p), Buttons{});
  try {
    p->Play();
    FAIL() << "Play on a closed player must raise";
  } catch (const platform::Exception& e) {
    EXPECT_STREQ(e.what(), "Aucun périphérique MCI ouvert");
  }
  p->Close();
  EXPECT_EQ(p->Mode(), TMPModes::mpNotReady);
}

// Expected notices: FileName, then one Mode and Buttons pair for each transition (Open to stopped,
// Play to playing, natural end to stopped).
TEST_F(Fixture, WaveFilePlaysToItsEndWithButtonsFollowingTheMode) {
  auto p = player(vcl::dtWaveAudio);
  Recorder seen;
  p->addObserver(&seen);
  p->SetFileName(file("tone.wav"));
  p->Open();
  EXPECT_EQ(p->Mode(), TMPModes::mpStopped);
  //               Play  Pause  Stop   Next  Prev  Step   Back   Record Eject
  EXPECT_EQ(buttons(*p), (Buttons{true, false, false, true, true, false, false, false, false}));

  p->Play();
  EXPECT_EQ(p->Mode(), TMPModes::mpPlaying);
  EXPECT_EQ(buttons(*p), (Buttons{false, true, true, true, true, false, false, false, false}));

  ASSERT_TRUE(waitMode(*p, TMPModes::mpStopped));
  EXPECT_EQ(p->Position(), p->Length());
  // tone.wav lasts 0.5 s, so about 500 ms of audio is rendered, with 120 ms of slack.
  EXPECT_NEAR(audioMs(*p), 500, 120);
  EXPECT_EQ(p->Error(), "");
  EXPECT_EQ(seen.changes, (std::vector<std::string>{"FileName", "Mode", "Buttons", "Mode",
                                                    "Buttons", "Mode", "Buttons"}));
  p->removeObserver(&seen);
}

// A failed Open while another file plays must throw, leave the player not ready with an error
// text, and close the previous device, so a later Play raises.
TEST_F(Fixture, RefusedFileRaisesTheDevicesTextAndStopsWhatPlayed) {
  auto p = player(vcl::dtWaveAudio);
  p->SetFileName(file("tone.wav"));
  p->Open();
  p->Play();
  // Both files carry a .wav name, but their contents are not wave audio.
  for (const char* refused : {"texte.wav", "note-midi.wav"}) {
    p->SetFileName(file(refused));
    EXPECT_THROW(p->Open(), platform::Exception) << refused;
    EXPECT_EQ(p->Mode(), TMPModes::mpNotReady) << refused;
    EXPECT_FALSE(p->Error().empty());
  }
  EXPECT_THROW(p->Play(), platform::Exception);
}

// secondMs is the rendered audio expected once the second file has played.
struct ReplaceCase {
  vcl::TMPDeviceTypes type;
  const char* first;
  const char* second;
  std::int64_t secondMs;
};

// Gives each parameterised case a readable name in gtest's output.
void PrintTo(const ReplaceCase& c, std::ostream* os) {
  *os << c.first << " then " << c.second;
}

class Replaces : public Fixture, public testing::WithParamInterface<ReplaceCase> {};

// The show command's sequence on one player: a new file stops the one playing.
TEST_P(Replaces, SecondFileStopsTheFirstAndPlaysInFull) {
  // The second Open leaves the player stopped, not playing. Rendered audio then counts only the
  // second file: for tone.wav then tone2.wav the expectation is 300 ms, not 800.
  const ReplaceCase& c = GetParam();
  auto p = player(c.type);
  p->SetFileName(file(c.first));
  p->Open();
  p->Play();
  p->SetFileName(file(c.second));
  p->Open();
  EXPECT_EQ(p->Mode(), TMPModes::mpStopped);
  p->Play();
  ASSERT_TRUE(waitMode(*p, TMPModes::mpStopped));
  EXPECT_EQ(p->FileName(), file(c.second));
  EXPECT_NEAR(audioMs(*p), c.secondMs, 120);
}

// One pair per device type: wave to wave, Standard MIDI to its RIFF wrapper, and auto-selected
// video to MP3.
INSTANTIATE_TEST_SUITE_P(
    Files, Replaces,
    testing::Values(ReplaceCase{vcl::dtWaveAudio, "tone.wav", "tone2.wav", 300},
                    ReplaceCase{vcl::dtSequencer, "note.mid", "note.rmi", 500},
                    ReplaceCase{vcl::dtAutoSelect, "clip.mpg", "chanson.mp3", 500}));

// Starting the MIDI player must not stop the wave player, and each renders its full 0.5 s.
TEST_F(Fixture, TwoPlayersSoundTogether) {
  auto wave = player(vcl::dtWaveAudio);
  // With AutoOpen, Loaded opens the sequencer before any file is set.
  auto midi = player(vcl::dtSequencer, true);
  ASSERT_TRUE(midi->Loaded());
  wave->SetFileName(file("tone.wav"));
  wave->Open();
  wave->Play();
  midi->SetFileName(file("note.mid"));
  midi->Open();
  midi->Play();
  EXPECT_EQ(wave->Mode(), TMPModes::mpPlaying);
  ASSERT_TRUE(ui.pumpUntil(
      [&] { return wave->Mode() == TMPModes::mpStopped && midi->Mode() == TMPModes::mpStopped; }));
  EXPECT_NEAR(audioMs(*wave), 500, 120);
  EXPECT_NEAR(audioMs(*midi), 500, 120);
}

// Play is pressed through userButton at the end of tone2.wav. With AutoRewind, playback starts
// again from the beginning, so the two 0.3 s runs give about 600 ms. Without it, the player stays
// stopped at the end.
TEST_F(Fixture, AutoRewindDecidesWhetherPlayAtTheEndStartsAgain) {
  for (bool rewind : {true, false}) {
    auto p = player(vcl::dtWaveAudio, false, rewind);
    p->SetFileName(file("tone2.wav"));
    p->Open();
    p->Play();
    ASSERT_TRUE(waitMode(*p, TMPModes::mpStopped));
    p->userButton(vcl::btPlay);
    if (rewind) {
      EXPECT_EQ(p->Mode(), TMPModes::mpPlaying);
      ASSERT_TRUE(waitMode(*p, TMPModes::mpStopped));
      EXPECT_NEAR(audioMs(*p), 600, 150);
    } else {
      EXPECT_EQ(p->Mode(), TMPModes::mpStopped);
      EXPECT_EQ(p->Position(), p->Length());
    }
  }
}

// A first Pause pauses and leaves both Play and Pause enabled; a second Pause resumes.
// renderedVideo is divided by 1,000,000 like audio, and clip.avi lasts 0.5 s.
TEST_F(Fixture, PauseButtonPausesAndResumes) {
  auto p = player(vcl::dtAVIVideo, true);
  p->SetFileName(file("clip.avi"));
  p->Open();
  EXPECT_TRUE(p->ButtonEnabled(vcl::btStep));  // video steps frame by frame
  p->userButton(vcl::btPlay);
  p->userButton(vcl::btPause);
  EXPECT_EQ(p->Mode(), TMPModes::mpPaused);
  EXPECT_TRUE(p->ButtonEnabled(vcl::btPlay));
  EXPECT_TRUE(p->ButtonEnabled(vcl::btPause));
  p->userButton(vcl::btPause);
  EXPECT_EQ(p->Mode(), TMPModes::mpPlaying);
  ASSERT_TRUE(waitMode(*p, TMPModes::mpStopped));
  EXPECT_NEAR(p->device()->renderedVideo() / 1000000, 500, 120);
}

// Start-up: the players with AutoOpen open their devices alone, in the window's order.
TEST_F(Fixture, LoadedOpensAutoOpenPlayersAndReportsOnesThatCannot) {
  // Players are created in the window's order. The wave player has no AutoOpen and stays not
  // ready. The auto-opened ones are stopped, but Play stays disabled until a file is set.
  auto mpm = player(vcl::dtSequencer, true);
  auto mpavi = player(vcl::dtAVIVideo, true);
  auto mpw = player(vcl::dtWaveAudio, false, false);
  for (auto* p : {mpm.get(), mpavi.get(), mpw.get()})
    EXPECT_TRUE(p->Loaded());
  EXPECT_EQ(mpm->Mode(), TMPModes::mpStopped);
  EXPECT_EQ(mpavi->Mode(), TMPModes::mpStopped);
  EXPECT_EQ(mpw->Mode(), TMPModes::mpNotReady);
  EXPECT_FALSE(mpm->ButtonEnabled(vcl::btPlay));  // no file to play yet

  // On a machine with a drive, the CD device could open, so the failure case cannot be checked.
  for (const char* drive : {"/dev/cdrom", "/dev/sr0"}) {
    if (std::filesystem::exists(drive))
      GTEST_SKIP() << "this machine has a CD drive";
  }
  auto cd = player(vcl::dtCDAudio, true);
  std::string error;
  // When given an error string, Loaded reports failure through its return value and fills the
  // string, leaving the player not ready with every button disabled.
  EXPECT_FALSE(cd->Loaded(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(cd->Mode(), TMPModes::mpNotReady);
  EXPECT_EQ(buttons(*cd), Buttons{});
}

// The resolver is used only to find the file the device opens; FileName still returns the name as
// set. Names the resolver returns unchanged, such as the absent one, fail to open.
TEST_F(Fixture, ResolverGivesTheFileTheDeviceOpensWhileFileNameKeepsTheName) {
  auto p = player(vcl::dtWaveAudio);
  const std::string lettered = "L:\\SONS\\TONE.WAV";
  p->SetPathResolver([&](const std::string& name) {
    return name == lettered ? file("tone.wav") : name;  // others stay as they are
  });
  p->SetFileName(lettered);
  p->Open();
  EXPECT_EQ(p->FileName(), lettered);
  p->Play();
  ASSERT_TRUE(waitMode(*p, TMPModes::mpStopped));
  EXPECT_NEAR(audioMs(*p), 500, 120);

  p->SetFileName("L:\\SONS\\ABSENT.WAV");
  EXPECT_THROW(p->Open(), platform::Exception);
  EXPECT_EQ(p->Mode(), TMPModes::mpNotReady);
}

// With no SetBackend call, Open throws with the unknown-error text.
TEST_F(Fixture, WithoutABackendOpeningFailsWithTheUnknownErrorText) {
  TMediaPlayer p("mp", nullptr, 0, 0, 253, 30);
  p.SetDeviceType(vcl::dtWaveAudio);
  try {
    p.Open();
    FAIL() << "Open without a backend must raise";
  } catch (const platform::Exception& e) {
    EXPECT_STREQ(e.what(), "Code d'erreur inconnu");
  }
}

// Once waitPosted confirms the end notice is queued, the player is destroyed. Pumping afterwards
// must run without touching the freed player; with a zero wait and a predicate that is always
// false, pumpUntil returns false.
TEST_F(Fixture, EndNoticeArrivingAfterThePlayerIsGoneDoesNothing) {
  auto p = player(vcl::dtWaveAudio);
  p->SetFileName(file("tone2.wav"));
  p->Open();
  p->Play();
  ASSERT_TRUE(ui.waitPosted());  // the end notice is on its way
  p.reset();
  EXPECT_FALSE(ui.pumpUntil([] { return false; }, std::chrono::milliseconds(0)));
}

}  // namespace
