// The window a video shows in, on a display with a window manager: titled
// with the file's name, with the program's icon and class, shown without
// taking the keyboard focus from the main window (the arrow keys still move
// the source list), drawn in by the video output, closed with the player.
#include <QApplication>
#include <QListView>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "media/backend.h"
#include "media/device.h"
#include "tests/gui/window_fixture.h"
#include "tests/media/media_kit.h"

namespace {

using windowtest::WindowTest;

// What a tool prints, trimmed; "" when it could not run.
QString run(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  if (!p.waitForFinished(5000))
    return {};
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A property of a window as the window system holds it (what follows "= ").
QString property(const QWidget& window, const char* name) {
  const QString out =
      run(QStringLiteral("xprop"),
          {QStringLiteral("-id"), QString::number(window.winId()), QString::fromLatin1(name)});
  const qsizetype at = out.indexOf(QStringLiteral(" = "));
  return at < 0 ? QString() : out.mid(at + 3);
}

class VideoWindowTest : public WindowTest {
 protected:
  // The real outputs of the display the tests run on.
  static media::Backend& backend() {
    static media::Backend b;
    return b;
  }
  VideoWindowTest() : WindowTest(&backend()) {}

  static QWidget* videoWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QLatin1String("videoWindow") && w->isVisible())
        return w;
    }
    return nullptr;
  }
};

TEST_F(VideoWindowTest, OpensBesideTheWindowWithoutItsFocusTitledAndClassedAsTheProgram) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs a display with a window manager (tests/gui/under-window-manager.sh)";
  if (backend().videoSink() == "fakesink")
    GTEST_SKIP() << "no video output on this display";
  const mediatest::SampleMedia& samples = mediatest::SampleMedia::get();
  for (const char* name : {"clip.avi", "chanson.mp3"}) {
    if (const std::string missing = samples.missing(name); !missing.empty())
      GTEST_SKIP() << missing;
    std::filesystem::copy_file(samples.path(name), dir_.path(std::string("c/docs/") + name));
  }
  window_->dispatch([this] { form_->file2refresh1.Click(); });
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  // Shown from the source list's menu: the list keeps the focus.
  auto show = [this](std::string_view name) {
    const vcl::FileItems& items = form_->file1.Items();
    int row = 0;
    while (row < form_->file1.Count() && items.name(static_cast<std::size_t>(row)) != name)
      ++row;
    clickRow(form_->file1, row);
    form_->ListBox1.Clear();
    window_->dispatch([this] { form_->Afficher1.Click(); });
    return row;
  };

  // A sound opens no window.
  show("chanson.mp3");
  ASSERT_EQ(form_->mpmp3.Mode(), vcl::TMPModes::mpPlaying) << form_->mpmp3.Error();
  QTest::qWait(300);
  EXPECT_EQ(videoWindow(), nullptr);

  const int row = show("clip.avi");
  ASSERT_EQ(form_->BitBtn2.Caption(), "Regarder clip.avi");
  ASSERT_LT(row + 1, form_->file1.Count());
  ASSERT_EQ(window_->focusWidget(), widget(form_->file1));
  ASSERT_EQ(form_->mpavi.Mode(), vcl::TMPModes::mpPlaying) << form_->mpavi.Error();
  ASSERT_TRUE(QTest::qWaitFor([] { return videoWindow() != nullptr; }, 5000));
  QWidget* video = videoWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(video));

  EXPECT_EQ(property(*video, "_NET_WM_NAME").toStdString(), "\"clip.avi\"");
  EXPECT_EQ(property(*video, "WM_CLASS").toStdString(),
            property(*window_, "WM_CLASS").toStdString());
  EXPECT_FALSE(property(*video, "_NET_WM_ICON").isEmpty());
  EXPECT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"),
                                              QStringLiteral("GStreamer")})
                  .isEmpty());
  // The main window keeps the focus: a key pressed on the display moves the
  // source list.
  EXPECT_EQ(run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).toStdString(),
            std::to_string(window_->winId()));
  run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down")});
  EXPECT_TRUE(QTest::qWaitFor([&] { return form_->file1.ItemIndex() == row + 1; }, 5000));
  // The video is drawn there.
  EXPECT_TRUE(QTest::qWaitFor([this] { return form_->mpavi.device()->renderedVideo() > 0; }, 5000));

  // Closed as with its close box: the player closes with it.
  video->close();
  EXPECT_TRUE(
      QTest::qWaitFor([this] { return form_->mpavi.Mode() == vcl::TMPModes::mpNotReady; }, 5000));
  EXPECT_EQ(videoWindow(), nullptr);
}

}  // namespace
