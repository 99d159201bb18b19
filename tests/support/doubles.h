// Scripted stand-ins for the ports, for tests, the scenario driver and the
// benchmark: dialog answers queued in advance, an in-memory clipboard, a text
// width of a fixed number of pixels per character, a picture reader that
// decodes nothing, and a user-interface thread that runs what was posted when
// asked to.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "components/ports.h"

namespace vcl {

class ScriptedDialogs : public DialogPort {
 public:
  enum class Answer { Yes, No, Text, Ok, Cancel, Save };

  // One answer for the next dialog of its kind: Yes/No for a confirmation or
  // warning; Text (with `text`), Ok or Cancel for the input dialog; Save (with
  // the path in `text`) or Cancel for the save dialog.
  void queue(Answer answer, std::string text = {}) { queue_.push_back({answer, std::move(text)}); }
  std::size_t queued() const { return queue_.size(); }

  // Each dialog shown, as "dialog KIND TITLE | TEXT" with carriage returns as <CR>.
  std::function<void(const std::string&)> onShown;
  // A dialog shown with no answer queued, or with an answer of another kind.
  std::function<void(const std::string&)> onProblem;

  std::string inputQuery(const std::string& title, const std::string& prompt,
                         const std::string& defaultText) override;
  bool confirm(ConfirmKind kind, const std::string& text) override;
  void information(const std::string& title, const std::string& text) override;
  void error(const std::string& title, const std::string& text) override;
  bool save(const std::string& title, std::string& fileName) override;

 private:
  struct Queued {
    Answer answer;
    std::string text;
  };
  void show(const char* kind, const std::string& title, const std::string& text);
  // Takes the next answer if it is one of `allowed`; otherwise reports it.
  bool take(std::initializer_list<Answer> allowed, const char* kind, Queued& out);

  std::deque<Queued> queue_;
};

class MemoryClipboard : public ClipboardPort {
 public:
  std::string text() override { return text_; }
  void setText(const std::string& text) override { text_ = text; }

 private:
  std::string text_;
};

// Every character (code point) is kPixelsPerChar wide: a stand-in for the
// labels' font, close to its average width.
class FixedTextWidth : public TextWidthPort {
 public:
  static constexpr int kPixelsPerChar = 6;
  int textWidth(std::string_view text) override;
};

class NullPictures : public PicturePort {
 public:
  bool decode(std::string_view, std::string_view, Picture&) override { return false; }
};

// Queues tasks posted from streaming threads (the players' end of playback);
// the thread that owns the window runs them in `pumpUntil`.
class QueuePoster : public UiPoster {
 public:
  void post(std::function<void()> task) override;
  // Runs posted tasks until `done` holds or `limit` has passed; returns done().
  bool pumpUntil(const std::function<bool()>& done,
                 std::chrono::duration<double> limit = std::chrono::seconds(20));
  // Waits, without running anything, until a task is queued or `limit` passes.
  bool waitPosted(std::chrono::duration<double> limit = std::chrono::seconds(20));

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace vcl
