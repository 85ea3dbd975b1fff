// Encodes a video file's sound (AAC, FLAC) on a thread of its own, so that the capture's own
// thread only runs the machine and writes the file. Frames of samples go in in order; their
// packets come back in the same order for the caller to write. The muxer orders the packets of
// both streams by time, so the file is the same as when the sound is encoded inline: the
// sound runs at most a few encoder frames behind, far inside the muxer's interleaving window.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace host {

class ThreadedAudioEncoder {
 public:
  // codec: opened, used only by the encoder's thread from now on; frame: a buffer of one
  // encoder frame in the codec's format, owned from now on; errorPrefix begins every message
  // (the file's name).
  ThreadedAudioEncoder(AVCodecContext* codec, AVFrame* frame, std::string errorPrefix);
  ~ThreadedAudioEncoder();
  ThreadedAudioEncoder(const ThreadedAudioEncoder&) = delete;
  ThreadedAudioEncoder& operator=(const ThreadedAudioEncoder&) = delete;

  // One frame of count interleaved stereo samples (at most the encoder's frame size) at pts;
  // waits while too many are queued.
  void Submit(const int16_t* samples, int count, int64_t pts);
  // The end of the sound: the encoder hands out what it still holds.
  void SubmitEnd();
  // Hands every finished packet, in order, to write; with all, waits for everything
  // submitted. Throws std::runtime_error when encoding failed, and passes on what write
  // throws (the packets not yet written are freed).
  void Collect(const std::function<void(AVPacket*)>& write, bool all);

 private:
  struct Job {
    std::vector<int16_t> samples;
    int count = 0;
    int64_t pts = 0;
    bool end = false;
  };
  void Run();
  void Encode(const Job& job, std::vector<AVPacket*>& packets);

  AVCodecContext* codec_;
  AVFrame* frame_;
  const std::string errorPrefix_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::deque<std::vector<AVPacket*>> finished_;  // in submission order
  std::size_t inFlight_ = 0;                     // submitted, not yet finished
  bool stopping_ = false;
  std::string error_;
  std::thread thread_;
};

}  // namespace host
