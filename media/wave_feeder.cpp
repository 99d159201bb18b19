/*
 * Feeds an appsrc whole blocks of a wave data chunk, read with pread from the feeder's own
 * descriptor, and stamps each buffer with times computed from frame counts. attach sets a seekable
 * time-format source with caps and duration, then hands ownership to the appsrc, whose destroy
 * notify deletes the feeder and so closes the descriptor. need-data calls feed and seek-data calls
 * seek; both lock mutex_ around block_, the next block to send.
 */
#include "media/wave_feeder.h"

#include <unistd.h>

#include <algorithm>

namespace media {

WaveFeeder::~WaveFeeder() {
  ::close(fd_);
}

void WaveFeeder::attach(GstAppSrc* src, GstCaps* caps) {
  g_object_set(src, "format", GST_FORMAT_TIME, "stream-type", GST_APP_STREAM_TYPE_SEEKABLE,
               nullptr);
  gst_app_src_set_caps(src, caps);
  gst_app_src_set_duration(src, timeOf(w_.frames()));
  GstAppSrcCallbacks callbacks{};
  callbacks.need_data = [](GstAppSrc* s, guint, gpointer self) {
    static_cast<WaveFeeder*>(self)->feed(s);
  };
  callbacks.seek_data = [](GstAppSrc*, guint64 position, gpointer self) -> gboolean {
    static_cast<WaveFeeder*>(self)->seek(position);
    return TRUE;
  };
  gst_app_src_set_callbacks(src, &callbacks, this,
                            [](gpointer self) { delete static_cast<WaveFeeder*>(self); });
}

GstClockTime WaveFeeder::timeOf(std::uint64_t frames) const {
  return gst_util_uint64_scale(frames, GST_SECOND, w_.rate);
}

void WaveFeeder::seek(guint64 position) {
  std::lock_guard lock(mutex_);
  // Rounds down to the start of a block, since decoding starts there: 1 s at 8000 Hz with 505
  // frames per block gives block 15, frame 7575.
  block_ = gst_util_uint64_scale(position, w_.rate, GST_SECOND) / w_.framesPerBlock();
}

void WaveFeeder::feed(GstAppSrc* src) {
  std::lock_guard lock(mutex_);
  const std::uint64_t perBlock = w_.framesPerBlock();
  const std::uint64_t total = w_.frames();
  const std::uint64_t first = block_ * perBlock;
  // At least one block even when blockAlign exceeds kChunkBytes; 1024-byte blocks give 8 per
  // buffer.
  const std::uint64_t blocks = std::max<std::uint64_t>(1, kChunkBytes / w_.blockAlign);
  const std::uint64_t offset = block_ * w_.blockAlign;
  // The inner min keeps the subtraction from wrapping once offset passes the chunk's end.
  const std::uint64_t bytes =
      std::min<std::uint64_t>(blocks * w_.blockAlign, w_.dataSize - std::min(offset, w_.dataSize));
  // Whole blocks only: a partial one at the end cannot be decoded.
  const std::uint64_t whole = bytes / w_.blockAlign * w_.blockAlign;
  if (first >= total || whole == 0) {
    gst_app_src_end_of_stream(src);
    return;
  }
  GstBuffer* buf = gst_buffer_new_allocate(nullptr, whole, nullptr);
  GstMapInfo map;
  gst_buffer_map(buf, &map, GST_MAP_WRITE);
  const ssize_t got = ::pread(fd_, map.data, whole, static_cast<off_t>(w_.dataOffset + offset));
  gst_buffer_unmap(buf, &map);
  if (got != static_cast<ssize_t>(whole)) {
    gst_buffer_unref(buf);
    gst_app_src_end_of_stream(src);
    return;
  }
  // Clamped so the last buffer's duration stops at frames(), not at the end of its final block.
  const std::uint64_t last = std::min(total, first + whole / w_.blockAlign * perBlock);
  GST_BUFFER_PTS(buf) = timeOf(first);
  GST_BUFFER_DURATION(buf) = timeOf(last) - timeOf(first);
  block_ += whole / w_.blockAlign;
  gst_app_src_push_buffer(src, buf);
}

}  // namespace media
