#include "host/video_writer.h"

#include "host/file_extension.h"
#include "host/frame_image.h"
#include "host/parallel_frame_encoder.h"
#include "host/threaded_audio_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace host {

namespace {

// Slices of each FFV1 frame: at 320 x 200 the file is 0.8 % larger than with one.
constexpr int kFfv1Slices = 4;
// H.264 encoder threads, fixed (see MakeVideoContext).
constexpr int kH264Threads = 4;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

class FfmpegVideoWriter final : public VideoWriter {
 public:
  explicit FfmpegVideoWriter(const VideoWriterOptions& options);
  ~FfmpegVideoWriter() override;
  FfmpegVideoWriter(const FfmpegVideoWriter&) = delete;
  FfmpegVideoWriter& operator=(const FfmpegVideoWriter&) = delete;

  void WriteVideoFrame(const RgbImage& image) override;
  void WriteVideoFrame(const machine::FrameCapture& frame, int scale) override;
  void WriteAudio(const int16_t* frames, std::size_t frameCount) override;
  void Finish() override;
  uint64_t VideoFrames() const override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace

struct FfmpegVideoWriter::State {
  VideoWriterOptions options;
  bool mp4 = false;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;             // H.264 (owned)
  std::unique_ptr<ParallelFrameEncoder> pool;  // FFV1: a few encoders, slices on threads
  AVCodecContext* audio = nullptr;
  std::unique_ptr<ThreadedAudioEncoder> audioEncoder;  // owns audioFrame, uses audio
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* videoFrame = nullptr;
  AVFrame* audioFrame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  int64_t videoPts = 0;
  int64_t audioPts = 0;
  machine::FrameCapture lastFrame;  // H.264: the picture in videoFrame
  bool haveLastFrame = false;
  std::vector<int16_t> pendingAudio;  // interleaved stereo not yet a whole encoder frame
  bool headerWritten = false;
  bool finished = false;
  bool failed = false;  // a write or an encoder failed: the file is not to be finished
  std::string failure;  // what failed, named again by every later call

  [[noreturn]] void Fail(const std::string& what, int code = 0) const {
    std::string message = options.path.string() + ": " + what;
    if (code != 0) message += ": " + AvError(code);
    throw std::runtime_error(message);
  }

  // Runs a step of writing; a failure in it leaves the file unusable.
  template <class Step>
  void Guarded(const Step& step) {
    CheckUsable();
    try {
      step();
    } catch (const std::exception& e) {
      failed = true;
      failure = e.what();
      throw;
    }
  }

  void WriteVideoFrame(const RgbImage& image);
  void Finish();

  void Check(int code, const char* what) const {
    if (code < 0) Fail(what, code);
  }

  void Drain(AVCodecContext* codec, AVStream* stream) {
    while (true) {
      const int got = avcodec_receive_packet(codec, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      Check(got, "encoding failed");
      WritePacket(packet, codec, stream);
    }
  }

  void Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    Check(avcodec_send_frame(codec, frame), "encoding failed");
    Drain(codec, stream);
  }

  AVCodecContext* MakeVideoContext(const AVCodec* codec) const {
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (c == nullptr) Fail("out of memory");
    c->width = options.width;
    c->height = options.height;
    c->time_base = AVRational{options.frameRateDen, options.frameRateNum};
    c->framerate = AVRational{options.frameRateNum, options.frameRateDen};
    c->sample_aspect_ratio = AVRational{options.sampleAspectNum, options.sampleAspectDen};
    if (mp4) {
      c->pix_fmt = AV_PIX_FMT_YUV420P;
      c->gop_size = 70;
      // x264's output depends on its thread count (each thread codes its own rows of a frame
      // with its own look-ahead), so the count is part of the file's settings: the same bytes on
      // every machine whatever --threads or the cores say.
      c->thread_count = kH264Threads;
      av_opt_set(c->priv_data, "preset", "veryfast", 0);
      av_opt_set(c->priv_data, "crf", "18", 0);
    } else {
      // RGB keeps every pixel exact. Every frame is a key frame, so frames are encoded on
      // several encoders at once (see ParallelFrameEncoder), one thread each. Version 3 is the
      // first with slices (each with a checksum); their number is fixed, so the file is the same
      // whatever the number of threads.
      c->pix_fmt = AV_PIX_FMT_BGR0;
      c->gop_size = 1;
      c->level = 3;
      c->slices = kFfv1Slices;
      c->thread_count = 1;
      av_opt_set_int(c->priv_data, "coder", 1, 0);
    }
    if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    const int opened = avcodec_open2(c, codec, nullptr);
    if (opened < 0) {
      avcodec_free_context(&c);
      Fail("cannot open the video encoder", opened);
    }
    return c;
  }

  AVCodecContext* VideoContext() const { return pool ? pool->Context() : video; }

  void OpenVideo() {
    const AVCodec* codec = avcodec_find_encoder_by_name(mp4 ? "libx264" : "ffv1");
    if (codec == nullptr) Fail(mp4 ? "no H.264 encoder (libx264) available" : "no FFV1 encoder");
    videoStream = avformat_new_stream(format, nullptr);
    if (videoStream == nullptr) Fail("out of memory");
    if (mp4) {
      video = MakeVideoContext(codec);
    } else {
      const int encoders =
          options.threads > 0
              ? options.threads
              : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
      pool = std::make_unique<ParallelFrameEncoder>(
          [this, codec] { return MakeVideoContext(codec); }, encoders);
    }
    AVCodecContext* c = VideoContext();
    Check(avcodec_parameters_from_context(videoStream->codecpar, c), "video parameters");
    videoStream->time_base = c->time_base;
    videoStream->avg_frame_rate = c->framerate;
    videoStream->r_frame_rate = c->framerate;
    videoStream->sample_aspect_ratio = c->sample_aspect_ratio;
    if (!mp4) return;

    videoFrame = av_frame_alloc();
    if (videoFrame == nullptr) Fail("out of memory");
    videoFrame->format = video->pix_fmt;
    videoFrame->width = video->width;
    videoFrame->height = video->height;
    Check(av_frame_get_buffer(videoFrame, 0), "video frame");
    sws = sws_getContext(options.width, options.height, AV_PIX_FMT_RGB24, options.width,
                         options.height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    if (sws == nullptr) Fail("cannot set up colour conversion");
  }

  void WritePacket(AVPacket* p, AVCodecContext* codec, AVStream* stream) {
    av_packet_rescale_ts(p, codec->time_base, stream->time_base);
    p->stream_index = stream->index;
    Check(av_interleaved_write_frame(format, p), "writing failed");
  }

  void OpenAudio() {
    const AVCodec* codec = avcodec_find_encoder(mp4 ? AV_CODEC_ID_AAC : AV_CODEC_ID_FLAC);
    if (codec == nullptr) Fail("no audio encoder available");
    audioStream = avformat_new_stream(format, nullptr);
    audio = avcodec_alloc_context3(codec);
    if (audioStream == nullptr || audio == nullptr) Fail("out of memory");
    audio->sample_rate = static_cast<int>(options.audioRateHz);
    audio->sample_fmt = mp4 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&audio->ch_layout, 2);
    audio->time_base = AVRational{1, audio->sample_rate};
    if (mp4) audio->bit_rate = 192000;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    audio->flags |= AV_CODEC_FLAG_BITEXACT;
    Check(avcodec_open2(audio, codec, nullptr), "cannot open the audio encoder");
    Check(avcodec_parameters_from_context(audioStream->codecpar, audio), "audio parameters");
    audioStream->time_base = audio->time_base;

    audioFrame = av_frame_alloc();
    if (audioFrame == nullptr) Fail("out of memory");
    audioFrame->format = audio->sample_fmt;
    av_channel_layout_copy(&audioFrame->ch_layout, &audio->ch_layout);
    audioFrame->sample_rate = audio->sample_rate;
    audioFrame->nb_samples = FrameSize();
    Check(av_frame_get_buffer(audioFrame, 0), "audio frame");
    audioEncoder = std::make_unique<ThreadedAudioEncoder>(audio, std::exchange(audioFrame, nullptr),
                                                          options.path.string() + ": ");
  }

  void CollectAudio(bool all) {
    audioEncoder->Collect([this](AVPacket* p) { WritePacket(p, audio, audioStream); }, all);
  }

  int FrameSize() const { return audio->frame_size > 0 ? audio->frame_size : 4096; }

  // Encodes every whole encoder frame of pendingAudio and keeps the rest; what was encoded
  // leaves pendingAudio even when a later frame fails.
  void EncodeWholeAudioFrames() {
    const std::size_t frameSamples = static_cast<std::size_t>(FrameSize()) * 2;
    std::size_t offset = 0;
    struct Consumed {
      std::vector<int16_t>& pending;
      const std::size_t& offset;
      ~Consumed() {
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(offset));
      }
    } consumed{pendingAudio, offset};
    while (pendingAudio.size() - offset >= frameSamples) {
      const int16_t* frame = pendingAudio.data() + offset;
      offset += frameSamples;
      EncodeAudioFrame(frame, FrameSize());
    }
  }

  // After a failure nothing more goes to the file (the caller removes it); the error that
  // ended it is the one reported.
  void CheckUsable() const {
    if (failed) throw std::runtime_error(failure);
  }

  // count is at most one encoder frame (the frame's buffer holds no more).
  void EncodeAudioFrame(const int16_t* samples, int count) {
    if (count > FrameSize()) Fail("audio frame too long");
    audioEncoder->Submit(samples, count, audioPts);
    audioPts += count;
    CollectAudio(false);
  }
};

std::unique_ptr<VideoWriter> OpenVideoWriter(const VideoWriterOptions& options) {
  return std::make_unique<FfmpegVideoWriter>(options);
}

FfmpegVideoWriter::FfmpegVideoWriter(const VideoWriterOptions& options)
    : state_(std::make_unique<State>()) {
  // The encoders' own chatter (statistics at the end) is not for the user; errors still are.
  av_log_set_level(AV_LOG_ERROR);
  State& s = *state_;
  s.options = options;
  s.mp4 = LowerExtension(options.path) == ".mp4";
  const std::filesystem::path& out = options.writePath.empty() ? options.path : options.writePath;
  s.Check(
      avformat_alloc_output_context2(&s.format, nullptr, s.mp4 ? "mp4" : "matroska", out.c_str()),
      "cannot set up the container");
  // No random segment id, no library versions: the same run gives the same bytes.
  s.format->flags |= AVFMT_FLAG_BITEXACT;
  s.packet = av_packet_alloc();
  if (s.packet == nullptr) s.Fail("out of memory");
  s.OpenVideo();
  s.OpenAudio();
  s.Check(avio_open(&s.format->pb, out.c_str(), AVIO_FLAG_WRITE), "cannot create file");
  AVDictionary* muxerOptions = nullptr;
  // The index (moov) before the media data, so that a player can start before it has the
  // whole file; the muxer moves it there at the end, reading the file back by its name.
  if (s.mp4) av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
  const int header = avformat_write_header(s.format, &muxerOptions);
  av_dict_free(&muxerOptions);
  s.Check(header, "cannot write the header");
  s.headerWritten = true;
}

FfmpegVideoWriter::~FfmpegVideoWriter() {
  State& s = *state_;
  if (s.headerWritten && !s.finished && !s.failed) {
    try {
      Finish();
    } catch (...) {
      // A destructor must not throw; the caller that cares calls Finish itself.
    }
  }
  sws_freeContext(s.sws);
  av_frame_free(&s.videoFrame);
  av_frame_free(&s.audioFrame);
  av_packet_free(&s.packet);
  avcodec_free_context(&s.video);
  s.pool.reset();
  s.audioEncoder.reset();
  avcodec_free_context(&s.audio);
  if (s.format != nullptr) {
    if (s.format->pb != nullptr) avio_closep(&s.format->pb);
    avformat_free_context(s.format);
  }
}

void FfmpegVideoWriter::WriteVideoFrame(const machine::FrameCapture& frame, int scale) {
  State& s = *state_;
  if (!s.pool) {
    // Most refreshes repeat the frame before: the converted picture is still in videoFrame.
    if (s.haveLastFrame && SamePicture(frame, s.lastFrame)) {
      s.Guarded([&s] {
        s.videoFrame->pts = s.videoPts++;
        s.Encode(s.video, s.videoStream, s.videoFrame);
      });
      return;
    }
    WriteVideoFrame(FrameToRgb(frame).ScaledBy(scale));
    s.lastFrame = frame;
    s.haveLastFrame = true;
    return;
  }
  s.Guarded([&] {
    s.pool->Submit(frame, scale);
    s.pool->Collect([&s](AVPacket* p) { s.WritePacket(p, s.pool->Context(), s.videoStream); },
                    false);
    ++s.videoPts;
  });
}

void FfmpegVideoWriter::WriteVideoFrame(const RgbImage& image) {
  state_->haveLastFrame = false;
  state_->Guarded([&] { state_->WriteVideoFrame(image); });
}

void FfmpegVideoWriter::State::WriteVideoFrame(const RgbImage& image) {
  State& s = *this;
  if (s.pool) {
    s.pool->Submit(image);
    s.pool->Collect([&s](AVPacket* p) { s.WritePacket(p, s.pool->Context(), s.videoStream); },
                    false);
    ++s.videoPts;
    return;
  }
  s.Check(av_frame_make_writable(s.videoFrame), "video frame");
  const uint8_t* src[1] = {image.rgb.data()};
  const int srcStride[1] = {image.width * 3};
  sws_scale(s.sws, src, srcStride, 0, image.height, s.videoFrame->data, s.videoFrame->linesize);
  s.videoFrame->pts = s.videoPts++;
  s.Encode(s.video, s.videoStream, s.videoFrame);
}

void FfmpegVideoWriter::WriteAudio(const int16_t* frames, std::size_t frameCount) {
  State& s = *state_;
  s.Guarded([&] {
    s.pendingAudio.insert(s.pendingAudio.end(), frames, frames + frameCount * 2);
    s.EncodeWholeAudioFrames();
  });
}

void FfmpegVideoWriter::Finish() {
  state_->Guarded([this] { state_->Finish(); });
}

void FfmpegVideoWriter::State::Finish() {
  State& s = *this;
  if (s.finished) return;
  s.finished = true;
  s.EncodeWholeAudioFrames();
  if (!s.pendingAudio.empty()) {
    const int count = static_cast<int>(s.pendingAudio.size() / 2);
    if (s.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) {
      s.EncodeAudioFrame(s.pendingAudio.data(), count);
    } else {
      s.pendingAudio.resize(static_cast<size_t>(s.FrameSize()) * 2, 0);
      s.EncodeAudioFrame(s.pendingAudio.data(), s.FrameSize());
    }
    s.pendingAudio.clear();
  }
  if (s.pool) {
    s.pool->Collect([&s](AVPacket* p) { s.WritePacket(p, s.pool->Context(), s.videoStream); },
                    true);
  } else {
    s.Encode(s.video, s.videoStream, nullptr);
  }
  s.audioEncoder->SubmitEnd();
  s.CollectAudio(true);
  s.Check(av_write_trailer(s.format), "cannot finish the file");
  s.Check(avio_closep(&s.format->pb), "cannot close the file");
}

uint64_t FfmpegVideoWriter::VideoFrames() const {
  return static_cast<uint64_t>(state_->videoPts);
}

}  // namespace host
