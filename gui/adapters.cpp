/*
 * Implements the clipboard, text-width and posting ports over Qt: the clipboard through the
 * application's own, widths in the design font or a given one, and tasks as queued calls on the
 * application object.
 */
#include "gui/adapters.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>

#include "gui/style.h"

namespace gui {

std::string QtClipboard::text() {
  return QGuiApplication::clipboard()->text().toStdString();
}

void QtClipboard::setText(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

QtTextWidth::QtTextWidth() : font_(designFont()) {}

int QtTextWidth::textWidth(std::string_view text) {
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return QFontMetrics(font_).horizontalAdvance(s);
}

void QtUiPoster::post(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  // Before the application exists, or for an empty task, nothing is queued and the task is
  // dropped.
  if (app == nullptr || !task)
    return;
  if (runner_) {
    QMetaObject::invokeMethod(
        app, [runner = runner_, task = std::move(task)] { runner(task); }, Qt::QueuedConnection);
    return;
  }
  QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

}  // namespace gui
