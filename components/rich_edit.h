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
#include "components/richtext/text_loader.h"
#include "platform/filesystem.h"

namespace vcl {

// Files larger than this are not taken into the editor: the caller checks the
// size before reading, and LoadFromBytes refuses more.
inline constexpr std::uint64_t kMaxRichEditFileSize = std::uint64_t{64} << 20;

class TRichEdit;

// How an edit joins the undo history: a run of typed characters, or of
// characters deleted one key at a time, is undone at once; any other edit
// (a paste, a cut, a line break, a selection deleted) is a step of its own.
enum class EditKind { Typing, Deleting, Step };

// A change longer than this many code points is not told with its text.
inline constexpr int kLongestToldChange = 1 << 16;

// The last change of the text, for views that report it (code points). The
// removed text is empty when it is longer than kLongestToldChange, and when
// the text was replaced whole by a load.
struct TextChange {
  int start = 0;
  int removed = 0;
  int inserted = 0;
  std::string removedText;
};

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

  // The whole text in UTF-8, as a copy (views read lines and slices of
  // Document()); every line break is a single '\n'. Stray bytes of a text
  // read as UTF-8 stand in it as escapes (richtext::isEscape), which a view
  // shows and the clipboard takes as U+FFFD.
  std::string Text() const { return doc_.text(); }
  // Replaces the whole text as if the user had typed it: CR LF, CR and LF each
  // break a line. Formatting becomes the default; the caret ends after the text.
  void SetText(std::string_view text);
  // Number of code points of the text.
  int TextLength() const { return doc_.length(); }

  TRichEditLines Lines() const { return TRichEditLines(*this); }

  // Empties the editor at once, as a step that undo takes back.
  void Clear();

  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  // Clamped to the text; a negative length selects backwards from start.
  void SetSelection(int start, int length);
  std::string SelText() const;

  // An edit made in the view: `length` code points from `start` replaced by
  // `text` (line breaks as in SetText); the caret ends after the new text.
  void userReplace(int start, int length, std::string_view text, EditKind kind = EditKind::Step);

  // Undo and redo a step of the edits made since the text was set or loaded.
  // The history keeps what each step replaced, never a copy of the text: the
  // text that "Tout effacer" removes moves into it. Undo gives back the
  // selection the step started from; redo leaves the caret after its text.
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  void Undo();
  void Redo();
  const TextChange& LastChange() const { return lastChange_; }

  // With no selection, copy and cut do nothing; an empty clipboard makes
  // paste do nothing. Paste replaces the selection.
  void CopyToClipboard(ClipboardPort& clipboard) const;
  void PasteFromClipboard(ClipboardPort& clipboard);
  void CutToClipboard(ClipboardPort& clipboard);

  // Takes a whole file's content: "{\rtf" at the start is read as RTF, anything
  // else as plain text (see richtext::decodeText). False, with the
  // content unchanged, when the bytes exceed kMaxRichEditFileSize.
  bool LoadFromBytes(std::string_view bytes);
  // The same, freeing the buffer the bytes were read into once they are taken.
  bool LoadFromBuffer(std::string&& bytes);
  // Reads a file through the file layer into the editor, once and in pieces
  // that are kept packed while read (richtext::TextLoader), so that neither
  // its bytes nor its text is held whole: what is shown and saved is what was
  // read. A file over kMaxRichEditFileSize is refused from its size, nothing
  // read. The layer's error code; the content is unchanged unless kOk.
  platform::ErrorCode LoadFromFile(platform::FileSystem& fs, const platform::Path& path);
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

  // One step of the history: the range [start, start + length) of the text
  // held `other` before the step (when undoable) or after it (when redoable).
  struct Step {
    int start = 0;
    int length = 0;
    richtext::Document other;
    int selStart = 0;  // the selection before the step
    int selLength = 0;
    EditKind kind = EditKind::Step;
  };

  void load(richtext::TextLoader& loader);
  // A new text, with a new history.
  void replaceDocument(richtext::Document doc, bool caretAtEnd);
  // Records the edit about to replace `length` code points at `start` with
  // `inserted` code points: a new step, or the open one grown.
  void record(int start, int length, int inserted, bool breaks, EditKind kind);
  // Puts a step's other text in place of its range, keeping the range's text in
  // the step in turn.
  void swap(Step& step);
  void travel(std::vector<Step>& from, std::vector<Step>& to, bool undoing);
  std::string savedLine(int index) const;
  void setSelectionQuiet(int start, int length);
  void notifyEdit(int oldLineCount, int oldStart, int oldLength);

  richtext::Document doc_;
  richtext::TextEncoding encoding_ = richtext::TextEncoding::Utf8;
  bool pictures_ = false;  // the text was read with pictures in it
  int selStart_ = 0;
  int selLength_ = 0;
  std::vector<Step> undo_;
  std::vector<Step> redo_;
  TextChange lastChange_;
};

}  // namespace vcl
