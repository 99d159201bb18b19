// The Qt list view's figures, run in a child process on the offscreen platform.
#pragma once

#include <string>

#include "platform/drives.h"

namespace bench {

// Starts the headless window in `folder`, shows the real window over it and
// scrolls the source list from top to bottom, a page at a time. Prints
// "show_ms", "scroll_ms", "p99_ms" and "worst_ms" (of the pages) and "pages", one "key value" a
// line.
int qtViewChild(int argc, char** argv, const platform::DriveTable& drives,
                const std::string& folder);

// The basket copy of `folder` (a lettered path on C:) into a fresh folder of
// D: (the POSIX folder `destinationRoot`), "runs" times after a warm-up, by
// turns headless and through the real window shown offscreen with its
// progress bar drawn. Prints "headless_ms" and "window_ms" (medians).
int qtCopyChild(int argc, char** argv, const platform::DriveTable& drives,
                const std::string& folder, const std::string& destinationRoot, int runs);

}  // namespace bench
