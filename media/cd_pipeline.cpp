// The audio CD of the first drive, and its eject.
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "media/pipeline.h"

namespace media::pipeline {

GstElement* buildCd(Context& ctx, std::string& device) {
  GError* err = nullptr;
  GstElement* src = gst_element_make_from_uri(GST_URI_SRC, "cdda://1", nullptr, &err);
  if (src == nullptr) {
    if (err != nullptr)
      g_error_free(err);
    return ctx.fail("Aucun lecteur de CD audio disponible.");
  }
  // The whole disc as one stream, whose positions count in tracks.
  g_object_set(src, "mode", 1, nullptr);
  gchar* name = nullptr;
  g_object_get(src, "device", &name, nullptr);
  device = name != nullptr ? name : "/dev/cdrom";
  g_free(name);
  return audioChain(ctx, src, {}, {});
}

bool ejectDisc(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK);
  const bool ok = fd >= 0 && ioctl(fd, CDROMEJECT, 0) == 0;
  if (fd >= 0)
    ::close(fd);
  return ok;
}

}  // namespace media::pipeline
