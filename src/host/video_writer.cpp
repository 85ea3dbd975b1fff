#include "host/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace host {

namespace {

std::string LowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

struct VideoWriter::State {
  VideoWriterOptions options;
  bool mp4 = false;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* videoFrame = nullptr;
  AVFrame* audioFrame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  int64_t videoPts = 0;
  int64_t audioPts = 0;
  std::vector<int16_t> pendingAudio;  // interleaved stereo not yet a whole encoder frame
  bool headerWritten = false;
  bool finished = false;

  [[noreturn]] void Fail(const std::string& what, int code = 0) const {
    std::string message = options.path.string() + ": " + what;
    if (code != 0) message += ": " + AvError(code);
    throw std::runtime_error(message);
  }

  void Check(int code, const char* what) const {
    if (code < 0) Fail(what, code);
  }

  void Drain(AVCodecContext* codec, AVStream* stream) {
    while (true) {
      const int got = avcodec_receive_packet(codec, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      Check(got, "encoding failed");
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      Check(av_interleaved_write_frame(format, packet), "writing failed");
    }
  }

  void Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    Check(avcodec_send_frame(codec, frame), "encoding failed");
    Drain(codec, stream);
  }

  void OpenVideo() {
    const AVCodec* codec = avcodec_find_encoder_by_name(mp4 ? "libx264" : "ffv1");
    if (codec == nullptr) Fail(mp4 ? "no H.264 encoder (libx264) available" : "no FFV1 encoder");
    videoStream = avformat_new_stream(format, nullptr);
    video = avcodec_alloc_context3(codec);
    if (videoStream == nullptr || video == nullptr) Fail("out of memory");
    video->width = options.width;
    video->height = options.height;
    video->time_base = AVRational{options.frameRateDen, options.frameRateNum};
    video->framerate = AVRational{options.frameRateNum, options.frameRateDen};
    video->sample_aspect_ratio = AVRational{options.sampleAspectNum, options.sampleAspectDen};
    if (mp4) {
      video->pix_fmt = AV_PIX_FMT_YUV420P;
      video->gop_size = 70;
      av_opt_set(video->priv_data, "preset", "fast", 0);
      av_opt_set(video->priv_data, "crf", "16", 0);
    } else {
      // Planar RGB keeps every pixel exact; slices let the encoder use every core.
      video->pix_fmt = AV_PIX_FMT_GBRP;
      video->gop_size = 1;
      video->thread_type = FF_THREAD_SLICE;
      video->thread_count =
          static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
      av_opt_set_int(video->priv_data, "level", 3, 0);
      av_opt_set_int(video->priv_data, "slices", 4, 0);
      av_opt_set_int(video->priv_data, "coder", 1, 0);
      av_opt_set_int(video->priv_data, "context", 1, 0);
    }
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(video, codec, nullptr), "cannot open the video encoder");
    Check(avcodec_parameters_from_context(videoStream->codecpar, video), "video parameters");
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    videoStream->r_frame_rate = video->framerate;
    videoStream->sample_aspect_ratio = video->sample_aspect_ratio;

    videoFrame = av_frame_alloc();
    if (videoFrame == nullptr) Fail("out of memory");
    videoFrame->format = video->pix_fmt;
    videoFrame->width = video->width;
    videoFrame->height = video->height;
    Check(av_frame_get_buffer(videoFrame, 0), "video frame");
    if (mp4) {
      sws = sws_getContext(options.width, options.height, AV_PIX_FMT_RGB24, options.width,
                           options.height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr,
                           nullptr);
      if (sws == nullptr) Fail("cannot set up colour conversion");
    }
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
  }

  int FrameSize() const { return audio->frame_size > 0 ? audio->frame_size : 4096; }

  void EncodeAudioFrame(const int16_t* samples, int count) {
    Check(av_frame_make_writable(audioFrame), "audio frame");
    audioFrame->nb_samples = count;
    if (mp4) {
      auto* left = reinterpret_cast<float*>(audioFrame->data[0]);
      auto* right = reinterpret_cast<float*>(audioFrame->data[1]);
      for (int i = 0; i < count; ++i) {
        left[i] = samples[2 * i] / 32768.0f;
        right[i] = samples[2 * i + 1] / 32768.0f;
      }
    } else {
      std::copy(samples, samples + 2 * count, reinterpret_cast<int16_t*>(audioFrame->data[0]));
    }
    audioFrame->pts = audioPts;
    audioPts += count;
    Encode(audio, audioStream, audioFrame);
  }
};

bool VideoWriter::IsVideoFileName(const std::filesystem::path& path) {
  const std::string ext = LowerExtension(path);
  return ext == ".mkv" || ext == ".mp4";
}

VideoWriter::VideoWriter(const VideoWriterOptions& options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.options = options;
  s.mp4 = LowerExtension(options.path) == ".mp4";
  s.Check(avformat_alloc_output_context2(&s.format, nullptr, s.mp4 ? "mp4" : "matroska",
                                         options.path.c_str()),
          "cannot set up the container");
  s.packet = av_packet_alloc();
  if (s.packet == nullptr) s.Fail("out of memory");
  s.OpenVideo();
  s.OpenAudio();
  s.Check(avio_open(&s.format->pb, options.path.c_str(), AVIO_FLAG_WRITE), "cannot create file");
  s.Check(avformat_write_header(s.format, nullptr), "cannot write the header");
  s.headerWritten = true;
}

VideoWriter::~VideoWriter() {
  State& s = *state_;
  if (s.headerWritten && !s.finished) {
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
  avcodec_free_context(&s.audio);
  if (s.format != nullptr) {
    if (s.format->pb != nullptr) avio_closep(&s.format->pb);
    avformat_free_context(s.format);
  }
}

void VideoWriter::WriteVideoFrame(const RgbImage& image) {
  State& s = *state_;
  s.Check(av_frame_make_writable(s.videoFrame), "video frame");
  if (s.mp4) {
    const uint8_t* src[1] = {image.rgb.data()};
    const int srcStride[1] = {image.width * 3};
    sws_scale(s.sws, src, srcStride, 0, image.height, s.videoFrame->data,
              s.videoFrame->linesize);
  } else {
    // GBRP: plane 0 green, 1 blue, 2 red.
    for (int y = 0; y < image.height; ++y) {
      const uint8_t* line = &image.rgb[static_cast<size_t>(y) * image.width * 3];
      uint8_t* g = s.videoFrame->data[0] + y * s.videoFrame->linesize[0];
      uint8_t* b = s.videoFrame->data[1] + y * s.videoFrame->linesize[1];
      uint8_t* r = s.videoFrame->data[2] + y * s.videoFrame->linesize[2];
      for (int x = 0; x < image.width; ++x) {
        r[x] = line[3 * x];
        g[x] = line[3 * x + 1];
        b[x] = line[3 * x + 2];
      }
    }
  }
  s.videoFrame->pts = s.videoPts++;
  s.Encode(s.video, s.videoStream, s.videoFrame);
}

void VideoWriter::WriteAudio(const int16_t* frames, std::size_t frameCount) {
  State& s = *state_;
  s.pendingAudio.insert(s.pendingAudio.end(), frames, frames + frameCount * 2);
  const std::size_t frameSize = static_cast<std::size_t>(s.FrameSize());
  std::size_t offset = 0;
  while (s.pendingAudio.size() - offset >= frameSize * 2) {
    s.EncodeAudioFrame(s.pendingAudio.data() + offset, static_cast<int>(frameSize));
    offset += frameSize * 2;
  }
  s.pendingAudio.erase(s.pendingAudio.begin(), s.pendingAudio.begin() + offset);
}

void VideoWriter::Finish() {
  State& s = *state_;
  if (s.finished) return;
  s.finished = true;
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
  s.Encode(s.video, s.videoStream, nullptr);
  s.Encode(s.audio, s.audioStream, nullptr);
  s.Check(av_write_trailer(s.format), "cannot finish the file");
  s.Check(avio_closep(&s.format->pb), "cannot close the file");
}

uint64_t VideoWriter::VideoFrames() const { return static_cast<uint64_t>(state_->videoPts); }

}  // namespace host
