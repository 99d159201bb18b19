/*
 * Builds the sample media that the device tests play. GStreamer pipelines encode sound and video
 * files into the folder, and small byte builders write wave, MIDI and text files there directly.
 * SampleMedia is made once, on the first call to get(), and its constructor creates every file in
 * that one pass. A pipeline that fails leaves the file's name and the reason in skipped_, and
 * missing() returns that reason so a test can skip rather than fail. Wave files come from
 * waveForms() through waveFile(), which assembles RIFF chunks from the little-endian helpers and
 * samples().
 */
#include "tests/media/media_kit.h"

#include <gst/gst.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "media/backend.h"

namespace mediatest {

// A function-local static, built on the first call; every test in the process then shares this one
// Backend, so they all report the same sinks.
media::Backend& backend() {
  static media::Backend b;
  return b;
}

bool onVirtualDisplay() {
  // Only the exact value "1" counts; an unset variable or any other text means no virtual display.
  const char* v = std::getenv("FM_XVFB");
  return v != nullptr && std::string(v) == "1";
}

std::string encode(const std::string& file, const std::string& pipeline) {
  // Pipelines can be built here before anything else has initialised GStreamer, so initialisation
  // is done on every call.
  gst_init_check(nullptr, nullptr, nullptr);
  // The caller gives only the producing end. The sink is appended here, with the path in quotes so
  // that a folder name with spaces still parses.
  std::string description = pipeline + " ! filesink location=\"" + file + "\"";
  GError* err = nullptr;
  GstElement* p = gst_parse_launch(description.c_str(), &err);
  // A parse can report an error and still return an element, so that element is released too
  // before the reason is returned.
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
  // Waits at most 30 s for the end of the stream or an error. A null message means neither came,
  // and that is reported as its own reason.
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, types);
  // An empty result means success, which is what make() tests for.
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
  // The pipeline is set back to the null state before the last reference goes, so the file sink
  // closes its file.
  gst_element_set_state(p, GST_STATE_NULL);
  gst_object_unref(p);
  return why;
}

namespace {

// MIDI chunk lengths are big-endian, unlike RIFF's. For example, be32(6) gives the bytes 0,0,0,6.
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

std::string le16(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

std::string chunk(const std::string& id, const std::string& body) {
  std::string c = id + le32(static_cast<std::uint32_t>(body.size())) + body;
  // For example, the 12001 one-byte frames of u8-impair.wav give an odd data chunk, which gains
  // one zero byte here that its stated size does not count.
  if (body.size() % 2 != 0)
    c += '\0';  // RIFF pads every odd-sized chunk
  return c;
}

// A tone, as a value in [-1, 1] at frame i.
double tone(std::uint32_t i, std::uint32_t rate) {
  // The amplitude is half of full scale, so v stays within [-0.5, 0.5] and the conversions below
  // cannot overflow.
  return 0.5 * std::sin(2 * M_PI * 440.0 * i / rate);
}

// The block size and frames per block of the compressed forms; 0 for PCM-like ones.
struct Blocks {
  std::uint32_t align = 0;
  std::uint32_t frames = 0;
};

Blocks blocksOf(std::uint16_t format, std::uint16_t channels) {
  switch (format) {
    case 0x11:
      // These are the IMA ADPCM forms of the table. A 4-byte header per channel holds one sample,
      // and each remaining byte holds two samples. Mono gives 256 bytes and (256-4)*2+1 = 505
      // frames; stereo gives 512 bytes and the same 505 frames.
      return {256u * channels, (256u * channels - 4u * channels) * 2 / channels + 1};
    case 0x02:
      // These are the MS ADPCM forms, with a 7-byte header per channel holding two samples. Mono
      // gives 256 bytes and (256-7)*2+2 = 500 frames.
      return {256u * channels, (256u * channels - 7u * channels) * 2 / channels + 2};
    case 0x31:
      // This is GSM 6.10, with fixed blocks of 65 bytes for 320 frames.
      return {65, 320};
    default:
      return {};
  }
}

// The sample data of a form: a tone for linear and companded samples; for
// compressed ones valid block headers and arbitrary code words, which every
// decoder takes (the sound is noise, the length is what counts).
std::string samples(const WaveForm& f, std::uint16_t format, std::uint16_t bits) {
  std::string out;
  const Blocks blocks = blocksOf(format, f.channels);
  if (blocks.align != 0) {
    // Rounds up so that the last frames get a whole block. For example, 12000 IMA frames in blocks
    // of 505 make 24 blocks, which is 12120 frames.
    const std::uint32_t count = (f.frames + blocks.frames - 1) / blocks.frames;
    for (std::uint32_t b = 0; b < count; ++b) {
      std::string block;
      // The loop condition is false for every format other than IMA, so only IMA blocks get these
      // per-channel headers.
      for (std::uint16_t c = 0; c < f.channels && format == 0x11; ++c)
        block += le16(0) + bytes({20, 0});  // first sample, step index
      if (format == 0x02) {
        for (std::uint16_t c = 0; c < f.channels; ++c)
          block += bytes({0});  // predictor
        for (int field = 0; field < 3; ++field) {
          for (std::uint16_t c = 0; c < f.channels; ++c)
            block += le16(field == 0 ? 64 : 0);  // delta, then the two first samples
        }
      }
      // Fills the rest of the block with bytes that change with position and block number, up to
      // the exact block size the header states.
      while (block.size() < blocks.align)
        block += static_cast<char>((block.size() * 37 + b) & 0xFF);
      out += block;
    }
    return out;
  }
  for (std::uint32_t i = 0; i < f.frames; ++i) {
    const double v = tone(i, f.rate);
    for (std::uint16_t c = 0; c < f.channels; ++c) {
      if (format == 3 && bits == 32) {
        float x = static_cast<float>(v);
        // Copies the float's bytes in the machine's own order.
        out.append(reinterpret_cast<const char*>(&x), 4);
      } else if (format == 6 || format == 7) {
        // The companded forms take any byte as a sample; v maps into bytes 50 to 150.
        out += static_cast<char>(static_cast<int>((v + 1) * 100));
      } else if (bits == 8) {
        // Unsigned 8-bit samples are centred on 128, so a v of -0.5 to 0.5 gives bytes of about 64
        // to 191.
        out += static_cast<char>(static_cast<int>(128 + v * 127));
      } else {
        const auto s = static_cast<std::int32_t>(v * 2147483647.0);
        const std::string word = le32(static_cast<std::uint32_t>(s));
        // Keeps bits/8 bytes from the high end. For example, 24 bits drops the low byte and keeps
        // three, 16 keeps two, and 32 keeps all four.
        out += word.substr(4 - bits / 8);  // the top bytes, little-endian
      }
    }
  }
  return out;
}

}  // namespace

std::string waveFile(const WaveForm& f) {
  // For extensible headers the real coding is the sub-format, and block layout and samples follow
  // that coding. The header itself still states 0xFFFE.
  const std::uint16_t format = f.format == 0xFFFE ? f.sub : f.format;
  const Blocks blocks = blocksOf(format, f.channels);
  // Linear forms use one frame per block: for example, s16-stereo gives 2*16/8 = 4 bytes and
  // 22050*4 = 88200 bytes a second. Compressed forms give a whole block: for example, IMA mono
  // gives 8000*256/505 = 4055 bytes a second.
  const std::uint32_t align = blocks.align != 0 ? blocks.align : f.channels * f.bits / 8u;
  const std::uint32_t perSecond =
      blocks.align != 0 ? f.rate * blocks.align / blocks.frames : f.rate * align;
  std::string fmt = le16(f.format) + le16(f.channels) + le32(f.rate) + le32(perSecond) +
                    le16(align) + le16(f.bits);
  if (f.format == 0xFFFE) {
    // Appends the extension: its size of 22, the valid bits, a channel mask chosen by the channel
    // count, then the sub-format code followed by fixed bytes.
    fmt +=
        le16(22) + le16(f.bits) + le32(f.channels == 1 ? 0x4 : 0x3) + le16(f.sub) +
        bytes({0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  } else if (format == 0x11 || format == 0x31) {
    // Appends an extension of two bytes that states the frames per block.
    fmt += le16(2) + le16(blocks.frames);
  } else if (format == 0x02) {
    // Appends an extension of 32 bytes: the frames per block, a count of 7, then seven coefficient
    // pairs of two 16-bit fields each.
    fmt += le16(32) + le16(blocks.frames) + le16(7);
    for (auto [a, b] :
         {std::pair{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}})
      fmt += le16(static_cast<std::uint16_t>(a)) + le16(static_cast<std::uint16_t>(b));
  }
  std::string body = "WAVE" + chunk("fmt ", fmt);
  // Compressed forms also state their frame count, because it cannot be derived from the data
  // size.
  if (blocks.align != 0)
    body += chunk("fact", le32(f.frames));
  body += chunk("data", samples(f, format, f.bits));
  // Puts a chunk after the data that a reader must step over without mistaking it for sound.
  if (f.listAfterData)
    body += chunk("LIST", "INFO" + chunk("ISFT", std::string("Lavf58.76.100") + '\0'));
  // The RIFF size counts "WAVE" and every chunk, including their pad bytes.
  return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

const std::vector<WaveForm>& waveForms() {
  // 1.5 s each; an odd number of 1-byte frames makes an odd data chunk.
  static const std::vector<WaveForm> forms = {
      {"u8-impair.wav", 1, 1, 8000, 8, 12001},
      {"u8-impair-list.wav", 1, 1, 8000, 8, 12001, 0, true},
      {"mulaw-impair.wav", 7, 1, 8000, 8, 12001},
      {"alaw-impair.wav", 6, 1, 8000, 8, 12001},
      {"s24-mono-impair.wav", 1, 1, 8000, 24, 12001},
      {"s16-stereo.wav", 1, 2, 22050, 16, 33075},
      {"s32.wav", 1, 1, 16000, 32, 24000},
      {"float32.wav", 3, 2, 16000, 32, 24000},
      {"ima-adpcm.wav", 0x11, 1, 8000, 4, 12000},
      {"ima-adpcm-stereo.wav", 0x11, 2, 11025, 4, 16538},
      {"ms-adpcm.wav", 0x02, 1, 8000, 4, 12000},
      {"gsm610.wav", 0x31, 1, 8000, 0, 12000},
      {"extensible-s24.wav", 0xFFFE, 2, 16000, 24, 24000, 1},
      {"extensible-float.wav", 0xFFFE, 1, 16000, 32, 24000, 3},
  };
  return forms;
}

const std::vector<AviCodec>& aviCodecs() {
  // The muxer knows neither Cinepak nor MS Video 1, and writes MPEG-4 part 2
  // under DivX's code: those streams are muxed as if they were Huffyuv, whose
  // code is then overwritten with theirs, as their own writers set it.
  static const std::vector<AviCodec> codecs = {
      {"xvid.avi", "avenc_mpeg4", "XVID"},
      {"divx.avi", "avenc_mpeg4 ! video/x-divx,divxversion=5", ""},
      {"cinepak.avi", "avenc_cinepak", "cvid"},
      {"msvideo1.avi", "videoconvert ! video/x-raw,format=RGB15 ! avenc_msvideo1", "CRAM"},
      {"mjpeg.avi", "jpegenc", ""},
      {"h264.avi", "x264enc ! video/x-h264,stream-format=byte-stream", ""},
  };
  return codecs;
}

// Built once per process on the first call, which writes every file; later calls return the same
// files.
const SampleMedia& SampleMedia::get() {
  static const SampleMedia media;
  return media;
}

std::string SampleMedia::missing(const std::string& name) const {
  auto it = skipped_.find(name);
  // The empty string means the file is there. Files written with createFile never enter skipped_,
  // so they always give "".
  return it == skipped_.end() ? "" : it->second;
}

void SampleMedia::make(const std::string& name, const std::string& pipeline) {
  // A failed encode is recorded rather than fatal, so a machine without some encoder only skips
  // the tests that need that file.
  std::string why = encode(folder_.path(name), pipeline);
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
  for (const AviCodec& codec : aviCodecs()) {
    // An empty fourcc means the muxer accepts the codec as it is; a non-empty one needs the stream
    // muxed under another label and relabelled afterwards.
    const bool relabel = !codec.fourcc.empty();
    make(codec.name,
         "videotestsrc num-buffers=10 ! video/x-raw,width=64,height=48,framerate=10/1 ! " +
             codec.encoder +
             (relabel ? " ! capssetter join=false caps=video/x-huffyuv" : std::string()) +
             " ! avimux");
    // Relabels only when the encode succeeded and wrote a file.
    if (relabel && missing(codec.name).empty()) {
      std::ifstream in(path(codec.name), std::ios::binary);
      std::string avi(std::istreambuf_iterator<char>(in), {});
      // Replaces the label in both letter cases, wherever it occurs in the file, with the codec's
      // own code of the same four-byte length, so that no offset moves.
      for (const char* code : {"HFYU", "hfyu"}) {
        for (auto at = avi.find(code); at != std::string::npos; at = avi.find(code, at))
          avi.replace(at, 4, codec.fourcc);
      }
      folder_.createFile(codec.name, avi);
    }
  }
  for (const WaveForm& form : waveForms())
    folder_.createFile(form.name, waveFile(form));
  make("clip.mpg",
       "videotestsrc num-buffers=13 ! video/x-raw,width=64,height=48,framerate=25/1 ! "
       "mpeg2enc ! mpegpsmux");
  // The same MIDI bytes serve three files: plain, wrapped in RIFF, and under a wave name so the
  // type check must read content rather than the name.
  std::string smf = standardMidi();
  folder_.createFile("note.mid", smf);
  folder_.createFile("note.rmi", riffMidi(smf));
  folder_.createFile("note-midi.wav", smf);
  folder_.createFile("texte.wav", "Bonjour, ceci est un texte.\r\n");
  folder_.createFile("texte.mp3", "Bonjour, ceci est un texte.\r\n");
  folder_.createFile("vide.wav", "");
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
  // The header's six bytes give the format, the track count and the division, as two-byte
  // big-endian fields.
  return "MThd" + be32(6) + bytes({0x00, 0x00, 0x00, 0x01, 0x00, 0x60}) + "MTrk" +
         be32(static_cast<std::uint32_t>(track.size())) + track;
}

std::string riffMidi(const std::string& smf) {
  // The data chunk is padded to an even size like any RIFF chunk. The 44-byte file built here
  // needs no pad.
  std::string data = "data" + le32(static_cast<std::uint32_t>(smf.size())) + smf;
  if (smf.size() % 2 != 0)
    data += '\0';
  // The RIFF size counts "RMID" and the data chunk. For the 44-byte file built here that is 4 + 8
  // + 44 = 56.
  return "RIFF" + le32(static_cast<std::uint32_t>(4 + data.size())) + "RMID" + data;
}

}  // namespace mediatest
