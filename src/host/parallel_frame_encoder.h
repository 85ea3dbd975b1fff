// Encodes FFV1 with several encoders at once. FFV1 codes every frame on its own, carrying only its
// adaptive coding state from one frame to the next and resetting it at each key frame, so each
// group of frames from one key frame to the next can go to an encoder of its own: one thread per
// encoder, whole groups handed out in turn, packets handed back in frame order. The output is the
// same as from one encoder, whatever the number of encoders. Each encoder may also code the
// slices of a frame on threads of its own: an encoder holds a worst-case packet buffer of about
// 150 bytes a pixel, so few encoders with slice threads use far less memory than many without.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/rgb_image.h"
#include "machine/machine.h"

struct AVCodecContext;
struct AVPacket;

namespace host {

class ParallelFrameEncoder {
 public:
  // makeContext returns an opened encoder whose gop_size is the group length; it is called once
  // per encoder with identical settings.
  ParallelFrameEncoder(const std::function<AVCodecContext*()>& makeContext, int encoders);
  ~ParallelFrameEncoder();
  ParallelFrameEncoder(const ParallelFrameEncoder&) = delete;
  ParallelFrameEncoder& operator=(const ParallelFrameEncoder&) = delete;

  // The first encoder, whose parameters describe the stream.
  AVCodecContext* Context() const { return workers_.front().context; }

  // Queues a frame (waits while too many are in flight).
  void Submit(const RgbImage& image);
  // The same for the emulated display's frame, enlarged by scale: its colours are looked up on
  // the encoder's thread, and a queued frame takes a third of the memory.
  void Submit(const machine::FrameCapture& frame, int scale);
  // Hands every finished packet, in frame order, to write; with all, waits for every frame
  // submitted so far. Throws std::runtime_error when an encoder failed.
  void Collect(const std::function<void(AVPacket*)>& write, bool all);

 private:
  struct Job {
    int64_t index = 0;
    RgbImage image;
    std::unique_ptr<machine::FrameCapture> frame;  // instead of image
    int scale = 1;
  };
  void Queue(Job job);
  struct Worker {
    AVCodecContext* context = nullptr;
    std::thread thread;
    std::deque<Job> jobs;
  };
  void Run(Worker& worker);

  std::vector<Worker> workers_;
  int64_t groupLength_ = 1;
  std::mutex lock_;
  std::condition_variable workReady_;
  std::condition_variable workDone_;
  std::map<int64_t, std::vector<AVPacket*>> finished_;
  std::vector<std::unique_ptr<machine::FrameCapture>> spare_;  // encoded, to be reused
  int64_t submitted_ = 0;
  int64_t written_ = 0;
  std::size_t maxInFlight_;
  bool stopping_ = false;
  std::string error_;
};

}  // namespace host
