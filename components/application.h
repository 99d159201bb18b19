// The application object: its title, the ports to the outside world, and the
// dispatch of user events, which shows any error a handler lets through in
// the error box and goes on.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "components/ports.h"

namespace vcl {

class Application {
 public:
  Application(DialogPort& dialogs, ClipboardPort& clipboard, TextWidthPort& textWidth,
              PicturePort& pictures, UiPoster* poster = nullptr)
      : dialogs_(dialogs),
        clipboard_(clipboard),
        textWidth_(textWidth),
        pictures_(pictures),
        poster_(poster) {}

  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  DialogPort& Dialogs() { return dialogs_; }
  ClipboardPort& Clipboard() { return clipboard_; }
  TextWidthPort& TextWidth() { return textWidth_; }
  PicturePort& Pictures() { return pictures_; }
  UiPoster* Poster() { return poster_; }

  // Information box titled with the application title.
  void ShowMessage(const std::string& text) { dialogs_.information(title_, text); }
  // The error box for an exception's message.
  void ShowException(const std::exception& error);

  // Runs one user event; an error it lets through ends it and is shown.
  void Dispatch(const std::function<void()>& event);

 private:
  DialogPort& dialogs_;
  ClipboardPort& clipboard_;
  TextWidthPort& textWidth_;
  PicturePort& pictures_;
  UiPoster* poster_;
  std::string title_;
};

}  // namespace vcl
