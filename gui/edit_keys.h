// The keys both editor views take for the history of edits: Ctrl+Z undoes,
// Ctrl+Y and Ctrl+Shift+Z redo (and whatever else the platform names undo
// and redo).
#pragma once

#include <QKeyEvent>
#include <QKeySequence>

namespace gui {

enum class HistoryKey { None, Undo, Redo };

inline HistoryKey historyKey(const QKeyEvent& event) {
  const Qt::KeyboardModifiers mods =
      event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  if ((event.key() == Qt::Key_Z && mods == Qt::ControlModifier) ||
      event.matches(QKeySequence::Undo))
    return HistoryKey::Undo;
  if ((event.key() == Qt::Key_Y && mods == Qt::ControlModifier) ||
      (event.key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier)) ||
      event.matches(QKeySequence::Redo)) {
    return HistoryKey::Redo;
  }
  return HistoryKey::None;
}

}  // namespace gui
