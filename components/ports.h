// The outside world as the core sees it. Each port has a real adapter in the
// window (or in media/), and a scripted double for tests and the scenario driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

// The two confirmation types: "Avertissement" with the exclamation icon, and
// "Confirmation" with the question icon.
enum class ConfirmKind { Warning, Confirmation };

class DialogPort {
 public:
  virtual ~DialogPort() = default;
  // The input dialog: the typed text on OK, the default on Annuler, Escape or close.
  virtual std::string inputQuery(const std::string& title, const std::string& prompt,
                                 const std::string& defaultText) = 0;
  // True only for "&Oui".
  virtual bool confirm(ConfirmKind kind, const std::string& text) = 0;
  // Information box titled with the application title, no icon, one "OK".
  virtual void information(const std::string& title, const std::string& text) = 0;
  // Error box: stop icon, one OK.
  virtual void error(const std::string& title, const std::string& text) = 0;
  // Save dialog; `fileName` in: proposed name, out: chosen full path. False when cancelled.
  virtual bool save(const std::string& title, std::string& fileName) = 0;
};

class ClipboardPort {
 public:
  virtual ~ClipboardPort() = default;
  virtual std::string text() = 0;
  virtual void setText(const std::string& text) = 0;
};

// Width in pixels of a text in the labels' font (for the shortened folder label).
class TextWidthPort {
 public:
  virtual ~TextWidthPort() = default;
  virtual int textWidth(std::string_view text) = 0;
};

// A decoded picture: 32-bit ARGB pixels, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  bool empty() const { return width == 0 || height == 0; }
};

// The memory a picture may take: its file's bytes and its decoded pixels
// together. What the process holds while showing one stays within 256 MiB of
// what it held before, with room left for painting it.
inline constexpr std::uint64_t kPictureMemory = std::uint64_t{240} << 20;

// The first bytes of a picture file a reader judges it by (PicturePort::admits)
// before the file is read whole: more than any bitmap's headers and palette.
inline constexpr std::size_t kPictureHeadBytes = std::size_t{64} << 10;

// Decodes picture files; `format` is "bmp" or "ico".
class PicturePort {
 public:
  virtual ~PicturePort() = default;
  // Whether a file of `size` bytes that starts with `head` is worth reading
  // whole: false when its header already shows content the reader rejects or
  // a picture that would take more than kPictureMemory.
  virtual bool admits(std::string_view head, std::uint64_t size, std::string_view format) {
    (void)head, (void)size, (void)format;
    return true;
  }
  // False when the reader rejects the bytes, or when they and the decoded
  // picture would take more than kPictureMemory.
  virtual bool decode(std::string_view bytes, std::string_view format, Picture& out) = 0;
};

// Runs a task later on the user-interface thread (used for the end of playback).
class UiPoster {
 public:
  virtual ~UiPoster() = default;
  virtual void post(std::function<void()> task) = 0;
};

}  // namespace vcl
