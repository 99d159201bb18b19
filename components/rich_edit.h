// The rich editor of the viewer panel: its text, formatting runs, caret and
// selection, headless. Positions count code points and a line break counts
// one; there is no word wrap, so a line is the run of characters between two
// breaks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/control.h"
#include "components/ports.h"
#include "components/richtext/document.h"
#include "components/richtext/text_codec.h"

namespace vcl {

// Files larger than this are not taken into the editor: the caller checks the
// size before reading, and LoadFromBytes refuses more.
inline constexpr std::uint64_t kMaxRichEditFileSize = std::uint64_t{64} << 20;

class TRichEdit;

// The editor's lines as the handlers read them: no empty last line after a
// final break; a picture inside the text is no character of them.
class TRichEditLines {
 public:
  explicit TRichEditLines(const TRichEdit& edit) : edit_(&edit) {}
  int Count() const;
  std::string operator[](int index) const;  // "" out of range

 private:
  const TRichEdit* edit_;
};

class TRichEdit : public TControl {
 public:
  TRichEdit(std::string name, TControl* parent, int left, int top, int width, int height);

  // The whole text in UTF-8; every line break is a single '\n'. Stray bytes of
  // a text read as UTF-8 stand in it as escapes (richtext::isEscape), which a
  // view shows and the clipboard takes as U+FFFD.
  const std::string& Text() const { return doc_.text(); }
  // Replaces the whole text as if the user had typed it: CR LF, CR and LF each
  // break a line. Formatting becomes the default; the caret ends after the text.
  void SetText(std::string_view text);
  // Number of code points of the text.
  int TextLength() const { return doc_.length(); }

  TRichEditLines Lines() const { return TRichEditLines(*this); }

  // Empties the editor at once.
  void Clear();

  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  // Clamped to the text; a negative length selects backwards from start.
  void SetSelection(int start, int length);
  std::string SelText() const;

  // An edit made in the view: `length` code points from `start` replaced by
  // `text` (line breaks as in SetText); the caret ends after the new text.
  void userReplace(int start, int length, std::string_view text);

  // With no selection, copy and cut do nothing; an empty clipboard makes
  // paste do nothing. Paste replaces the selection.
  void CopyToClipboard(ClipboardPort& clipboard) const;
  void PasteFromClipboard(ClipboardPort& clipboard);
  void CutToClipboard(ClipboardPort& clipboard);

  // Takes a whole file's content: "{\rtf" at the start is read as RTF, anything
  // else as plain text (see richtext::decodeText). False, with the
  // content unchanged, when the bytes exceed kMaxRichEditFileSize.
  bool LoadFromBytes(std::string_view bytes);
  // The same, taking the buffer the bytes were read into as the text's own
  // where they are UTF-8 already, so that a large file is not held twice.
  bool LoadFromBuffer(std::string&& bytes);
  // The encoding a save writes: the one the text was read in (Windows-1252
  // for RTF), or UTF-8 once it holds a character that encoding lacks.
  richtext::TextEncoding Encoding() const;

  // Formatting for the view: contiguous runs covering the whole text.
  const std::vector<richtext::Run>& Runs() const { return doc_.runs(); }
  const richtext::Document& Document() const { return doc_; }

  // The bytes a save writes: the encoding's byte-order mark, then each counted
  // line followed by CR LF, in Encoding().
  std::string EncodeLines() const;

  // Invariants, for tests after every change.
  bool isConsistent() const;

  // Observer notifications: "Text" when text or formatting change, then
  // "Lines" when the line count changed too; "Selection" when the selection
  // or caret moved.

 private:
  friend class TRichEditLines;
  std::string savedLine(int index) const;
  void replaceDocument(richtext::Document doc);
  void setSelectionQuiet(int start, int length);
  void notifyEdit(int oldLineCount, int oldStart, int oldLength);

  richtext::Document doc_;
  richtext::TextEncoding encoding_ = richtext::TextEncoding::Utf8;
  bool pictures_ = false;  // the text was read with pictures in it
  int selStart_ = 0;
  int selLength_ = 0;
};

}  // namespace vcl
