// The model's UTF-8 text as a view shows it: an escaped stray byte is one
// U+FFFD, one UTF-16 unit as the model counts it.
#pragma once

#include <QString>

#include <string_view>

#include "components/richtext/text_codec.h"

namespace gui {

inline QString shownText(std::string_view utf8) {
  if (utf8.find('\xED') == std::string_view::npos)
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  return QString::fromStdString(vcl::richtext::toValidUtf8(utf8));
}

}  // namespace gui
