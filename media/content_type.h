// What a file holds, by its first bytes, and whether a device takes it.
// Inside media/ only.
#pragma once

#include <string>

#include "media/device.h"

namespace media {

// The media type the framework's type-finding helpers see in the first 4 KiB
// of the open file `fd` ("audio/x-wav", "audio/midi", ...), or "".
std::string typeOfHead(int fd);
// Whether the device of `kind` plays content of `type` (any type but for
// wave, MIDI and AVI devices).
bool acceptsType(Kind kind, const std::string& type);
// Sound without pictures: MPEG audio (an ID3 or APE tag in front of it
// included) and every "audio/" type.
bool soundOnly(const std::string& type);
// What a device of `kind` plays, in the words of "Le fichier n'est pas ...".
const char* kindLabel(Kind kind);

}  // namespace media
