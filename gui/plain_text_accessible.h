// What assistive technology reads of the plain-text editor, which paints its
// text itself: the text at any offset, the caret, the selection, the place of
// a character, and the events of typing. Offsets count UTF-16 units, as Qt's
// own text widgets count them.
#pragma once

#include "components/rich_edit.h"

namespace gui {

class PlainTextView;

// Makes Qt's accessibility give every PlainTextView its text interface (once
// a process).
void installPlainTextAccessibility();

// Events for assistive technology, sent only while one listens: a change of
// the text (none for a text replaced whole, whose former text is gone), and
// the caret where it now is, with the selection when that changed.
void announceEdit(PlainTextView& view, const vcl::TextChange& change);
void announceCaret(PlainTextView& view, int caret, int anchor, bool selectionChanged);

}  // namespace gui
