#include "tests/media/media_kit.h"

#include <gst/gst.h>

#include <fstream>

namespace mediatest {

void QueuePoster::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_one();
}

bool QueuePoster::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      if (!posted_.wait_until(lock, deadline, [&] { return !tasks_.empty(); }))
        return done();
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
  return true;
}

bool QueuePoster::waitPosted(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return posted_.wait_for(lock, limit, [&] { return !tasks_.empty(); });
}

void MediaFolder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path(name), std::ios::binary) << bytes;
}

std::string MediaFolder::encode(const std::string& name, const std::string& pipeline) const {
  gst_init_check(nullptr, nullptr, nullptr);
  std::string description = pipeline + " ! filesink location=\"" + path(name) + "\"";
  GError* err = nullptr;
  GstElement* p = gst_parse_launch(description.c_str(), &err);
  if (err != nullptr) {
    std::string why = err->message;
    g_error_free(err);
    if (p != nullptr)
      gst_object_unref(p);
    return why;
  }
  gst_element_set_state(p, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(p);
  auto types = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, types);
  std::string why = msg == nullptr ? "encoding did not finish" : "";
  if (msg != nullptr && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
    GError* e = nullptr;
    gst_message_parse_error(msg, &e, nullptr);
    why = e != nullptr ? e->message : "encoding failed";
    if (e != nullptr)
      g_error_free(e);
  }
  if (msg != nullptr)
    gst_message_unref(msg);
  gst_object_unref(bus);
  gst_element_set_state(p, GST_STATE_NULL);
  gst_object_unref(p);
  return why;
}

namespace {

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

std::string bytes(std::initializer_list<unsigned char> list) {
  return std::string(list.begin(), list.end());
}

}  // namespace

const SampleMedia& SampleMedia::get() {
  static const SampleMedia media;
  return media;
}

std::string SampleMedia::missing(const std::string& name) const {
  auto it = skipped_.find(name);
  return it == skipped_.end() ? "" : it->second;
}

void SampleMedia::make(const std::string& name, const std::string& pipeline) {
  std::string why = folder_.encode(name, pipeline);
  if (!why.empty())
    skipped_[name] = why;
}

SampleMedia::SampleMedia() {
  const std::string mono = "audio/x-raw,rate=44100,channels=1,format=S16LE";
  make("tone.wav", "audiotestsrc num-buffers=25 samplesperbuffer=882 ! " + mono + " ! wavenc");
  make("tone2.wav",
       "audiotestsrc freq=880 num-buffers=15 samplesperbuffer=882 ! " + mono + " ! wavenc");
  make("chanson.mp3", "audiotestsrc num-buffers=25 samplesperbuffer=882 ! " + mono +
                          " ! audioconvert ! lamemp3enc");
  make("clip.avi",
       "videotestsrc num-buffers=10 ! video/x-raw,width=64,height=48,framerate=20/1 ! "
       "jpegenc ! avimux");
  make("clip.mpg",
       "videotestsrc num-buffers=13 ! video/x-raw,width=64,height=48,framerate=25/1 ! "
       "mpeg2enc ! mpegpsmux");
  std::string smf = standardMidi();
  folder_.write("note.mid", smf);
  folder_.write("note.rmi", riffMidi(smf));
  folder_.write("note-midi.wav", smf);
  folder_.write("texte.wav", "Bonjour, ceci est un texte.\r\n");
  folder_.write("texte.mp3", "Bonjour, ceci est un texte.\r\n");
  folder_.write("vide.wav", "");
}

std::string standardMidi() {
  // Format 0, one track, 96 ticks a quarter note at 120 beats a minute: the
  // note lasts 96 ticks, half a second.
  std::string track = bytes({
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo 500000 us a quarter
      0x00, 0xC0, 0x00,                          // piano
      0x00, 0x90, 0x3C, 0x64,                    // middle C on
      0x60, 0x80, 0x3C, 0x40,                    // off after 96 ticks
      0x00, 0xFF, 0x2F, 0x00,                    // end of track
  });
  return "MThd" + be32(6) + bytes({0x00, 0x00, 0x00, 0x01, 0x00, 0x60}) + "MTrk" +
         be32(static_cast<std::uint32_t>(track.size())) + track;
}

std::string riffMidi(const std::string& smf) {
  std::string data = "data" + le32(static_cast<std::uint32_t>(smf.size())) + smf;
  if (smf.size() % 2 != 0)
    data += '\0';
  return "RIFF" + le32(static_cast<std::uint32_t>(4 + data.size())) + "RMID" + data;
}

}  // namespace mediatest
