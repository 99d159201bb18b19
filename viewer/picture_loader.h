// Loads a picture file into the image view, with the reader that the file
// name's extension calls for.
#pragma once

#include <string>
#include <string_view>

#include "components/image.h"
#include "components/ports.h"
#include "platform/filesystem.h"

namespace viewer {

// The extension of a file name: the text after its last dot, "" when the
// name (the part after the last backslash) has no dot.
std::string_view pictureExtension(std::string_view path);

// Reads the picture into `image`, which then takes its size. The reader is
// chosen by the extension of `shownPath`, compared without regard to case:
// "bmp" and "ico" are decoded by `pictures`; "wmf" and "emf" have no reader
// here and count as rejected content. `shownPath` names the file in the
// messages; `diskPath` is the same file under its on-disk name, the one
// opened. Its first bytes (vcl::kPictureHeadBytes) are judged with its size
// by `pictures.admits` before it is read whole: a file larger than
// vcl::kPictureMemory, or one its header shows the reader would refuse, is
// rejected content, unread. Raises platform::Exception with the reader's message; the image
// keeps its picture then.
void loadPicture(platform::FileSystem& fs, vcl::PicturePort& pictures, const std::string& shownPath,
                 const std::string& diskPath, vcl::TImage& image);

}  // namespace viewer
