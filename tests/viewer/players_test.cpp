// The show command's players and the basket click on real devices whose
// sinks discard what they play, with media files the tests make themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "media/backend.h"
#include "media/device.h"
#include "tests/media/media_kit.h"
#include "tests/viewer/window_fixture.h"

namespace {

using mediatest::backend;
using mediatest::onVirtualDisplay;
using mediatest::SampleMedia;
using vcl::TMPModes;
using viewertest::Window;

const std::string kNoSound =
    "dialog information Gestionnaire de fichiers | "
    "Aucune sortie son n'est disponible : la lecture est muette.";

// What the first sound of a window says: nothing, unless no sound output
// could be made here (a machine without a sound server or a card).
std::vector<std::string> firstSoundSays(const media::Backend& b) {
  return b.soundSilent() ? std::vector<std::string>{kNoSound} : std::vector<std::string>{};
}

// The windows the video output has opened on the display (its class is the
// framework's name), by xdotool; -1 when xdotool cannot say.
int videoWindows() {
  FILE* out = popen("xdotool search --onlyvisible --class GStreamer 2>/dev/null", "r");
  if (out == nullptr)
    return -1;
  int count = 0;
  char line[64];
  while (std::fgets(line, sizeof line, out) != nullptr)
    ++count;
  return pclose(out) == -1 ? -1 : count;
}

// The window with drive C: on the folder of sample media, started at its root.
struct Players : testing::Test {
  Window w{std::filesystem::path(SampleMedia::get().path("x")).parent_path().string(), "C:\\",
           &backend()};
  TForm1& form = w.form();

  void SetUp() override { ASSERT_TRUE(backend().ready()) << backend().initError(); }

  void show(const std::string& name) {
    const std::string why = SampleMedia::get().missing(name);
    if (!why.empty())
      GTEST_SKIP() << why;
    w.pick(name);
    w.show();
  }
  bool reaches(const vcl::TMediaPlayer& p, TMPModes mode) {
    return w.ui().pumpUntil([&] { return p.Mode() == mode; });
  }
};

struct Row {
  const char* file;
  vcl::TMediaPlayer TForm1::*player;
  bool video;
  int milliseconds;
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << r.file;
}

struct EachPlayer : Players, testing::WithParamInterface<Row> {};

// The file plays on its player to its end, decoded for about its length; the
// panel is left as it was and nothing is said.
TEST_P(EachPlayer, PlaysTheFileToItsEnd) {
  const Row& r = GetParam();
  struct Shown : vcl::ComponentObserver {
    std::vector<bool> visible;
    void propertyChanged(vcl::TComponent& c, std::string_view property) override {
      if (property == "Visible")
        visible.push_back(static_cast<vcl::TControl&>(c).Visible());
    }
  } mpavi;
  form.mpavi.addObserver(&mpavi);
  show(r.file);
  form.mpavi.removeObserver(&mpavi);
  if (IsSkipped())
    return;
  const vcl::TMediaPlayer& player = form.*r.player;
  EXPECT_EQ(player.FileName(), std::string("C:\\") + r.file);
  EXPECT_EQ(player.Mode(), TMPModes::mpPlaying);
  EXPECT_EQ(w.takeShown(), firstSoundSays(backend()));
  EXPECT_FALSE(form.Panel1.Visible());
  EXPECT_EQ(mpavi.visible,
            (&player == &form.mpavi ? std::vector<bool>{true, false} : std::vector<bool>{}));

  ASSERT_TRUE(reaches(player, TMPModes::mpStopped));
  ASSERT_NE(player.device(), nullptr);
  const std::int64_t rendered =
      (r.video ? player.device()->renderedVideo() : player.device()->renderedAudio()) / 1000000;
  EXPECT_GE(rendered, r.milliseconds * 8 / 10);
  EXPECT_LE(rendered, r.milliseconds * 12 / 10);
}

// Wave files as common writers make them, and AVI files of the common codecs.
std::vector<Row> commonFiles() {
  std::vector<Row> rows;
  for (const mediatest::WaveForm& f : mediatest::waveForms())
    rows.push_back({f.name, &TForm1::mpw, false, static_cast<int>(f.frames * 1000 / f.rate)});
  for (const mediatest::AviCodec& c : mediatest::aviCodecs())
    rows.push_back({c.name.c_str(), &TForm1::mpavi, true, 1000});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Common, EachPlayer, testing::ValuesIn(commonFiles()));

INSTANTIATE_TEST_SUITE_P(Files, EachPlayer,
                         testing::Values(Row{"tone.wav", &TForm1::mpw, false, 500},
                                         Row{"chanson.mp3", &TForm1::mpmp3, false, 500},
                                         Row{"clip.avi", &TForm1::mpavi, true, 500},
                                         Row{"clip.mpg", &TForm1::mpmp3, true, 520},
                                         Row{"note.mid", &TForm1::mpm, false, 500},
                                         Row{"note.rmi", &TForm1::mpm, false, 500}));

// Files the wave device refuses by their content: shown as text, without a word.
TEST_F(Players, ARefusedWaveFileIsShownAsText) {
  for (const char* name : {"texte.wav", "note-midi.wav", "vide.wav"}) {
    if (form.Panel1.Visible())
      form.Button1.userClick();
    show(name);
    EXPECT_TRUE(w.takeShown().empty()) << name;
    EXPECT_EQ(form.mpw.Mode(), TMPModes::mpNotReady) << name;
    EXPECT_TRUE(form.Panel1.Visible()) << name;
    EXPECT_TRUE(form.RichEdit1.Visible()) << name;
  }
  EXPECT_EQ(form.RichEdit1.Text(), "");
}

TEST_F(Players, MidiSoundsBesideAWaveAndASecondWaveReplacesTheFirst) {
  show("tone.wav");
  show("note.mid");
  EXPECT_EQ(form.mpw.Mode(), TMPModes::mpPlaying);
  EXPECT_EQ(form.mpm.Mode(), TMPModes::mpPlaying);
  show("tone2.wav");
  EXPECT_EQ(form.mpw.FileName(), "C:\\tone2.wav");
  EXPECT_EQ(form.mpw.Mode(), TMPModes::mpPlaying);
  // .rmi after .mid: the same player, so the MIDI file stops.
  show("note.rmi");
  EXPECT_EQ(form.mpm.FileName(), "C:\\note.rmi");
  EXPECT_EQ(form.mpm.Mode(), TMPModes::mpPlaying);
}

// A click on the basket closes the four file players and hides the CD bar.
TEST_F(Players, TheBasketClickClosesTheFilePlayers) {
  show("tone.wav");
  show("chanson.mp3");
  w.menu(form.MusiqueCD1);
  ASSERT_TRUE(form.MPcd.Visible());
  form.ListBox1.userClick(0);
  for (const vcl::TMediaPlayer* p : {&form.mpw, &form.mpm, &form.mpavi, &form.mpmp3})
    EXPECT_EQ(p->Mode(), TMPModes::mpNotReady) << p->Name();
  EXPECT_FALSE(form.MPcd.Visible());
  EXPECT_EQ(w.takeShown(), firstSoundSays(backend()));
}

// Where no sound output can be made, the first sound played says so, once a
// window; the players still play, into a silent output. Outputs chosen here,
// not forced silent as in the other tests.
TEST(NoSoundOutput, TheFirstSoundPlayedSaysSoOnce) {
  unsetenv("FM_FAKE_SINKS");
  media::Backend silent({.soundOutputs = {"nosuchsink"}});
  ASSERT_TRUE(silent.ready()) << silent.initError();
  EXPECT_TRUE(silent.soundSilent());
  EXPECT_EQ(silent.audioSink(), "fakesink");
  Window w{std::filesystem::path(SampleMedia::get().path("x")).parent_path().string(), "C:\\",
           &silent};
  for (const char* name : {"tone.wav", "tone2.wav"}) {
    w.pick(name);
    w.show();
    EXPECT_EQ(w.form().mpw.Mode(), TMPModes::mpPlaying) << name;
  }
  EXPECT_EQ(w.takeShown(), std::vector<std::string>{kNoSound});
}

// On a display without an Xv port: the video shows in a window of its own,
// the sound-only file opens none.
TEST_F(Players, AnAviGetsAWindowOfItsOwnAndAnMp3None) {
  if (!onVirtualDisplay())
    GTEST_SKIP() << "runs on a virtual display of its own (scripts/with-xvfb.sh)";
  if (videoWindows() < 0)
    GTEST_SKIP() << "xdotool absent";
  ASSERT_EQ(videoWindows(), 0);
  int most = 0;
  auto watch = [&](const vcl::TMediaPlayer& p) {
    return w.ui().pumpUntil([&] {
      most = std::max(most, videoWindows());
      return p.Mode() == TMPModes::mpStopped;
    });
  };
  show("chanson.mp3");
  ASSERT_EQ(form.mpmp3.Mode(), TMPModes::mpPlaying);
  ASSERT_TRUE(watch(form.mpmp3));
  EXPECT_EQ(most, 0);
  EXPECT_GE(form.mpmp3.device()->renderedAudio(), 400 * 1000000LL);

  show("clip.avi");
  ASSERT_EQ(form.mpavi.Mode(), TMPModes::mpPlaying);
  ASSERT_TRUE(watch(form.mpavi));
  EXPECT_EQ(most, 1);
  EXPECT_GE(form.mpavi.device()->renderedVideo(), 400 * 1000000LL);
  // Closing the player closes its window.
  form.ListBox1.userClick(0);
  EXPECT_EQ(videoWindows(), 0);
}

}  // namespace
