/*
 * Runs user events, catching any std::exception one throws and showing its message in the error
 * box under the application title.
 */
#include "components/application.h"

#include "platform/errors.h"

namespace vcl {

void Application::ShowException(const std::exception& error) {
  dialogs_.error(title_, platform::errorBoxText(error.what()));
}

void Application::Dispatch(const std::function<void()>& event) {
  try {
    event();
  } catch (const std::exception& error) {
    ShowException(error);
  }
}

}  // namespace vcl
