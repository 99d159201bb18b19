// Fuzz target of the RTF reader: any bytes must give a consistent document no
// longer (in characters) than the input, without a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "components/richtext/rtf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const vcl::richtext::RtfReadResult result = vcl::richtext::readRtf(bytes);
  if (!result.document.isConsistent() || result.document.length() > static_cast<long long>(size))
    std::abort();
  return 0;
}
