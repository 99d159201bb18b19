/*
 * Implements the test doubles. ScriptedDialogs answers each dialog from answers queued beforehand,
 * reports every dialog it shows through onShown and every missing or unfitting answer through
 * onProblem. FixedTextWidth measures text by counting code points. QueuePoster keeps tasks posted
 * from other threads under a mutex until the owning thread pumps them.
 */
#include "tests/support/doubles.h"

#include <algorithm>

namespace vcl {
namespace {

// Makes carriage returns visible in the onShown line, so that "a\rb" reads "a<CR>b".
std::string visible(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "<CR>";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void ScriptedDialogs::show(const char* kind, const std::string& title, const std::string& text) {
  if (onShown)
    onShown(std::string("dialog ") + kind + " " + visible(title) + " | " + visible(text));
}

// An empty queue is left as it is. An answer of the wrong kind is dropped, so the next dialog sees
// the answer after it.
bool ScriptedDialogs::take(std::initializer_list<Answer> allowed, const char* kind, Queued& out) {
  if (queue_.empty()) {
    if (onProblem)
      onProblem(std::string("no answer queued for the ") + kind + " dialog");
    return false;
  }
  if (std::find(allowed.begin(), allowed.end(), queue_.front().answer) == allowed.end()) {
    if (onProblem)
      onProblem(std::string("the queued answer does not fit the ") + kind + " dialog");
    queue_.pop_front();
    return false;
  }
  out = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

std::string ScriptedDialogs::inputQuery(const std::string& title, const std::string& prompt,
                                        const std::string& defaultText) {
  show("input", title, prompt);
  Queued q;
  // When no answer fits, the dialog behaves as if cancelled.
  if (!take({Answer::Text, Answer::Ok, Answer::Cancel}, "input", q))
    return defaultText;
  // Typed text is cut to 255 bytes. Ok returns an empty string, not the default.
  if (q.answer == Answer::Text)
    return q.text.substr(0, 255);
  if (q.answer == Answer::Ok)
    return {};
  return defaultText;
}

bool ScriptedDialogs::confirm(ConfirmKind kind, const std::string& text) {
  const bool warning = kind == ConfirmKind::Warning;
  show(warning ? "warning" : "confirmation", warning ? "Avertissement" : "Confirmation", text);
  Queued q;
  // A missing or unfitting answer counts as No.
  if (!take({Answer::Yes, Answer::No}, warning ? "warning" : "confirmation", q))
    return false;
  return q.answer == Answer::Yes;
}

void ScriptedDialogs::information(const std::string& title, const std::string& text) {
  show("information", title, text);
}

void ScriptedDialogs::error(const std::string& title, const std::string& text) {
  show("error", title, text);
}

bool ScriptedDialogs::save(const std::string& title, std::string& fileName) {
  show("save", title, fileName);
  Queued q;
  if (!take({Answer::Save, Answer::Cancel}, "save", q))
    return false;
  if (q.answer == Answer::Cancel)
    return false;
  // The caller's name changes only on Save.
  fileName = q.text;
  return true;
}

int FixedTextWidth::textWidth(std::string_view text) {
  int chars = 0;
  for (char c : text) {
    // Skips UTF-8 continuation bytes (10xxxxxx). For example, "é" is C3 A9, which counts as one
    // character, or 6 pixels.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      ++chars;
  }
  return chars * kPixelsPerChar;
}

void QueuePoster::post(std::function<void()> task) {
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // Notifies after the lock is released.
  posted_.notify_one();
}

bool QueuePoster::pumpUntil(const std::function<bool()>& done,
                            std::chrono::duration<double> limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
  // Checks `done` before each task and runs one task per pass.
  while (!done()) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); }))
        return done();
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs outside the lock, so a task may post more tasks.
    task();
  }
  return true;
}

bool QueuePoster::waitPosted(std::chrono::duration<double> limit) {
  std::unique_lock lock(mutex_);
  // Returns at once, as true, when tasks are already queued.
  return posted_.wait_for(lock, limit, [this] { return !tasks_.empty(); });
}

}  // namespace vcl
