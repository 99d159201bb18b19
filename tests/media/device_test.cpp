// The devices on real pipelines with fake sinks, on media made here.
#include "media/device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "media/backend.h"
#include "tests/media/media_kit.h"
#include "tests/support/doubles.h"
#include "tests/support/named_case.h"
#include "tests/support/temp_tree.h"

namespace {

using media::Kind;
using media::State;
using mediatest::backend;
using mediatest::onVirtualDisplay;
using mediatest::SampleMedia;
using vcl::QueuePoster;

const char* kindName(Kind kind) {
  static constexpr std::pair<Kind, const char*> names[] = {
      {Kind::AutoSelect, "Auto"}, {Kind::WaveAudio, "Wave"}, {Kind::Sequencer, "Sequencer"},
      {Kind::AVIVideo, "Avi"},    {Kind::CDAudio, "Cd"},
  };
  return fmtest::nameIn(names, kind, "Generic");
}

// A device whose end notices reach it through a stand-in user-interface thread.
struct Player {
  QueuePoster ui;
  media::Device device{backend()};
  Player() {
    device.setEndHandler(
        [this](std::uint64_t session) { ui.post([this, session] { device.finish(session); }); });
  }
  bool playToEnd(bool rewind = false) {
    if (!device.play(rewind))
      return false;
    return ui.pumpUntil([&] { return device.state() == State::Stopped; });
  }
};

struct PlayCase {
  const char* file;
  Kind kind;
  std::int64_t audioMs;  // decoded length that must reach the sinks
  std::int64_t videoMs;
};

void PrintTo(const PlayCase& c, std::ostream* os) {
  *os << kindName(c.kind) << ' ' << c.file;
}

class DevicePlays : public testing::TestWithParam<PlayCase> {};

TEST_P(DevicePlays, SinksReceiveTheWholeFileAndTheEndIsReported) {
  const PlayCase& c = GetParam();
  if (auto why = SampleMedia::get().missing(c.file); !why.empty())
    GTEST_SKIP() << why;
  Player p;
  ASSERT_TRUE(p.device.open(c.kind, SampleMedia::get().path(c.file))) << p.device.error();
  EXPECT_EQ(p.device.state(), State::Stopped);
  EXPECT_EQ(p.device.position(), 0);
  EXPECT_TRUE(p.device.abilities().play);
  // The length the device reports, which its timestamps follow: playback
  // that ran on a wrong clock would end early however much media it decoded.
  // (Wave and AVI headers state it; MPEG streams are only estimated.)
  if (c.kind == Kind::WaveAudio || c.kind == Kind::AVIVideo) {
    EXPECT_NEAR(p.device.length(), std::max(c.audioMs, c.videoMs), 120) << c.file;
  }

  ASSERT_TRUE(p.device.play(false)) << p.device.error();
  EXPECT_EQ(p.device.state(), State::Playing);  // returned without waiting
  ASSERT_TRUE(p.ui.pumpUntil([&] { return p.device.state() == State::Stopped; }));
  EXPECT_TRUE(p.device.atEnd());
  EXPECT_EQ(p.device.error(), "");

  // About the file's length: encoders and decoders may pad by a few packets.
  auto ms = [](std::int64_t ns) { return ns / 1000000; };
  EXPECT_NEAR(ms(p.device.renderedAudio()), c.audioMs, 120) << c.file;
  EXPECT_NEAR(ms(p.device.renderedVideo()), c.videoMs, 120) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Files, DevicePlays,
                         testing::Values(PlayCase{"tone.wav", Kind::WaveAudio, 500, 0},
                                         PlayCase{"tone.wav", Kind::AutoSelect, 500, 0},
                                         PlayCase{"note.mid", Kind::Sequencer, 500, 0},
                                         PlayCase{"note.rmi", Kind::Sequencer, 500, 0},
                                         PlayCase{"note.mid", Kind::AutoSelect, 500, 0},
                                         PlayCase{"clip.avi", Kind::AVIVideo, 0, 500},
                                         PlayCase{"chanson.mp3", Kind::AutoSelect, 500, 0},
                                         PlayCase{"clip.mpg", Kind::AutoSelect, 0, 520}));

// Wave files as common writers make them, each for its own length.
std::vector<PlayCase> waveCases() {
  std::vector<PlayCase> cases;
  for (const mediatest::WaveForm& f : mediatest::waveForms())
    cases.push_back({f.name, Kind::WaveAudio, std::int64_t{f.frames} * 1000 / f.rate, 0});
  return cases;
}

// AVI files of the common codecs: pictures for the whole second.
std::vector<PlayCase> aviCases() {
  std::vector<PlayCase> cases;
  for (const mediatest::AviCodec& c : mediatest::aviCodecs())
    cases.push_back({c.name.c_str(), Kind::AVIVideo, 0, 1000});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Waves, DevicePlays, testing::ValuesIn(waveCases()));
INSTANTIATE_TEST_SUITE_P(AviCodecs, DevicePlays, testing::ValuesIn(aviCases()));

struct RefusalCase {
  const char* file;
  Kind kind;
  const char* text;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << kindName(c.kind) << ' ' << c.file;
}

class DeviceRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(DeviceRefuses, OpeningFailsWithTheDevicesTextAndLeavesItClosed) {
  const RefusalCase& c = GetParam();
  if (auto why = SampleMedia::get().missing(c.file); !why.empty())
    GTEST_SKIP() << why;
  Player p;
  // Whatever was open before is closed by the failed opening.
  ASSERT_TRUE(p.device.open(Kind::WaveAudio, {}));
  EXPECT_FALSE(p.device.open(c.kind, SampleMedia::get().path(c.file))) << c.file;
  EXPECT_EQ(p.device.state(), State::Closed);
  EXPECT_FALSE(p.device.error().empty());
  EXPECT_EQ(p.device.error(), c.text);  // in the user's language
  EXPECT_FALSE(p.device.play(false));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DeviceRefuses,
    testing::Values(RefusalCase{"texte.wav", Kind::WaveAudio, "Le fichier n'est pas un son wave."},
                    RefusalCase{"texte.wav", Kind::AutoSelect, "Le fichier n'est pas un son wave."},
                    RefusalCase{"note-midi.wav", Kind::WaveAudio,
                                "Le fichier n'est pas un son wave (audio/midi)."},
                    RefusalCase{"vide.wav", Kind::WaveAudio, "Le fichier n'est pas un son wave."},
                    RefusalCase{"absent.wav", Kind::WaveAudio, "Fichier introuvable."},
                    RefusalCase{"tone.wav", Kind::Sequencer,
                                "Le fichier n'est pas une musique MIDI (audio/x-wav)."},
                    RefusalCase{"tone.wav", Kind::AVIVideo,
                                "Le fichier n'est pas une vidéo AVI (audio/x-wav)."},
                    RefusalCase{"clip.avi", Kind::WaveAudio,
                                "Le fichier n'est pas un son wave (video/x-msvideo)."},
                    RefusalCase{"texte.mp3", Kind::AutoSelect, "Format de fichier non reconnu."}));

TEST(DeviceAlone, OpensWithoutAFileWhenItsElementsExist) {
  for (Kind kind : {Kind::WaveAudio, Kind::Sequencer, Kind::AVIVideo}) {
    Player p;
    ASSERT_TRUE(p.device.open(kind, {})) << p.device.error();
    EXPECT_EQ(p.device.state(), State::Stopped);
    EXPECT_FALSE(p.device.abilities().play);  // nothing to play yet
    EXPECT_FALSE(p.device.play(false));
    p.device.close();
    EXPECT_EQ(p.device.state(), State::Closed);
  }
  Player p;
  EXPECT_FALSE(p.device.open(Kind::AutoSelect, {}));  // no name to choose a device by
  EXPECT_EQ(p.device.error(), media::kUnknownError);
}

TEST(DeviceAlone, CdAudioFailsCleanlyWithoutADrive) {
  for (const char* drive : {"/dev/cdrom", "/dev/sr0"}) {
    if (std::filesystem::exists(drive))
      GTEST_SKIP() << "this machine has a CD drive";
  }
  Player p;
  EXPECT_FALSE(p.device.open(Kind::CDAudio, {}));
  EXPECT_EQ(p.device.state(), State::Closed);
  EXPECT_FALSE(p.device.error().empty());
  p.device.close();  // closing a closed device does nothing
}

// Runs `work` on a thread of its own: false when it has not ended within 10 s.
// Writers are then opened on `pipe` to release an open that waits on it; a
// thread still held after that is left behind, with what `work` shares.
bool endsInTime(const std::function<void()>& work, const std::string& pipe) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  std::thread thread([work, done] {
    work();
    done->set_value();
  });
  const bool inTime = ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  for (int i = 0;
       i < 50 && ended.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++i) {
    const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
      close(writer);
  }
  if (ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    thread.join();
  } else {
    thread.detach();
  }
  return inTime;
}

// A pipe or a device named like a media file: the type check and every
// device refuse it at once, without reading it.
TEST(DeviceSpecialFiles, RefusedAtOnceUnread) {
  fmtest::TempTree dir("fm-media");
  const std::string pipe = dir.path("tube.wav");
  const std::string device = dir.path("zero.mid");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  std::vector<std::string> files{pipe};
  if (mknod(device.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0)
    files.push_back(device);  // root only: a twin of /dev/zero
  for (const std::string& file : files) {
    auto type = std::make_shared<std::string>("?");
    ASSERT_TRUE(
        endsInTime([type, file] { *type = media::Device::contentType(backend(), file); }, pipe))
        << "the type check of " << file << " waited";
    EXPECT_EQ(*type, "") << file;
    for (Kind kind : {Kind::AutoSelect, Kind::WaveAudio, Kind::Sequencer, Kind::Generic}) {
      const std::string what = std::string(kindName(kind)) + " " + file;
      auto player = std::make_shared<Player>();
      auto opened = std::make_shared<bool>(true);
      ASSERT_TRUE(endsInTime(
          [player, opened, kind, file] { *opened = player->device.open(kind, file); }, pipe))
          << what << ": the opening waited";
      EXPECT_FALSE(*opened) << what;
      EXPECT_EQ(player->device.error(), "Accès au fichier refusé.") << what;
      EXPECT_EQ(player->device.state(), State::Closed) << what;
    }
  }
}

TEST(DeviceEnd, RewindPlaysAgainOnlyWhenAsked) {
  Player p;
  ASSERT_TRUE(p.device.open(Kind::WaveAudio, SampleMedia::get().path("tone2.wav")));
  ASSERT_TRUE(p.playToEnd());
  std::int64_t once = p.device.renderedAudio();
  EXPECT_EQ(p.device.position(), p.device.length());

  // At the end without rewinding there is nothing left to play.
  EXPECT_TRUE(p.device.play(false));
  EXPECT_EQ(p.device.state(), State::Stopped);

  ASSERT_TRUE(p.playToEnd(true));
  EXPECT_TRUE(p.device.atEnd());
  EXPECT_GE(p.device.renderedAudio(), once + once * 8 / 10);
}

TEST(DeviceEnd, PauseHoldsAndResumeFinishes) {
  Player p;
  ASSERT_TRUE(p.device.open(Kind::WaveAudio, SampleMedia::get().path("tone.wav")));
  ASSERT_TRUE(p.device.play(false));
  ASSERT_TRUE(p.device.pause());
  EXPECT_EQ(p.device.state(), State::Paused);
  EXPECT_FALSE(p.device.pause());  // not playing
  ASSERT_TRUE(p.playToEnd());
  EXPECT_TRUE(p.device.atEnd());
}

TEST(DeviceEnd, StaleNoticeAfterANewOpeningIsIgnored) {
  Player p;
  ASSERT_TRUE(p.device.open(Kind::WaveAudio, SampleMedia::get().path("tone2.wav")));
  ASSERT_TRUE(p.device.play(false));
  ASSERT_TRUE(p.ui.waitPosted());  // the first file's end notice is queued
  ASSERT_TRUE(p.device.open(Kind::WaveAudio, SampleMedia::get().path("tone.wav")));
  ASSERT_TRUE(p.device.play(false));
  p.ui.pumpUntil([] { return false; }, std::chrono::milliseconds(0));
  EXPECT_EQ(p.device.state(), State::Playing);
  ASSERT_TRUE(p.ui.pumpUntil([&] { return p.device.state() == State::Stopped; }));
}

struct TypeCase {
  const char* file;
  const char* type;
};

void PrintTo(const TypeCase& c, std::ostream* os) {
  *os << c.file;
}

class ContentType : public testing::TestWithParam<TypeCase> {};

TEST_P(ContentType, FoundFromTheFirstBytesNotTheName) {
  const TypeCase& c = GetParam();
  if (auto why = SampleMedia::get().missing(c.file); !why.empty())
    GTEST_SKIP() << why;
  EXPECT_EQ(media::Device::contentType(backend(), SampleMedia::get().path(c.file)), c.type)
      << c.file;
}

INSTANTIATE_TEST_SUITE_P(Files, ContentType,
                         testing::Values(TypeCase{"tone.wav", "audio/x-wav"},
                                         TypeCase{"note.mid", "audio/midi"},
                                         TypeCase{"note-midi.wav", "audio/midi"},
                                         TypeCase{"note.rmi", "audio/riff-midi"},
                                         TypeCase{"clip.avi", "video/x-msvideo"},
                                         TypeCase{"vide.wav", ""}, TypeCase{"absent.wav", ""}));

TEST(Outputs, FakeWhenAskedOtherwiseTheBestThatWorks) {
  media::Backend fake(media::BackendOptions{.fakeSinks = true});
  EXPECT_EQ(fake.audioSink(), "fakesink");
  EXPECT_EQ(fake.videoSink(), "fakesink");
  if (!onVirtualDisplay())
    GTEST_SKIP() << "runs on a virtual display of its own (scripts/with-xvfb.sh)";
  // Xvfb has no Xv port: Xv is tried first, refused, and plain X chosen.
  EXPECT_EQ(backend().videoSink(), "ximagesink");
  // The same answer for every backend of the process.
  EXPECT_EQ(media::Backend().videoSink(), backend().videoSink());
}

TEST(KindForFile, ChosenByTheExtensionInAnyCase) {
  const std::pair<const char*, Kind> cases[] = {
      {"/m/Lettre.WAV", Kind::WaveAudio}, {"/m/a.mid", Kind::Sequencer},
      {"/m/a.RMI", Kind::Sequencer},      {"/m/a.avi", Kind::AVIVideo},
      {"/m/a.mp3", Kind::Generic},        {"/m/a.mpg", Kind::Generic},
      {"/m/a.wav.txt", Kind::Generic},    {"/m.wav/a", Kind::Generic},
  };
  for (const auto& [name, kind] : cases)
    EXPECT_EQ(media::Device::kindForFile(name), kind) << name;
}

}  // namespace
