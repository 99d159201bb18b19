// Long work in the lower layers says now and then that it is still under way
// (a piece of a file copied, a file done, a folder's entry read), so that a
// window above can keep itself painted meanwhile. Nothing here knows what the
// handler does.
#pragma once

#include <functional>

namespace platform {

// Cheap enough for every turn of a loop: reaches the calling thread's handler,
// if it has one, at most every kBusyBeatMs (on platform/clock.h).
void stillBusy();
constexpr int kBusyBeatMs = 10;

// Sets the calling thread's handler (an empty one: none) and returns the one
// it replaces. Other threads' work never reaches it.
std::function<void()> setBusyHandler(std::function<void()> handler);

}  // namespace platform
