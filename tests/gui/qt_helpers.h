// Answering modal dialogs from inside the test that opens them.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

namespace testing_gui {

// Runs `answer` on the next modal dialog, once it is shown.
inline void answerNextModal(std::function<void(QWidget&)> answer) {
  QTimer::singleShot(0, [answer = std::move(answer)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
      answerNextModal(answer);
      return;
    }
    answer(*modal);
  });
}

}  // namespace testing_gui
