// Encodes FFV1 with several encoders at once. Every frame is a key frame, coded on its own with
// its coding state reset, so any encoder can take any frame: one thread per encoder takes the
// next frame waiting, and the packets are handed back in frame order. A frame that repeats the
// one before it (most of a presentation's refreshes: the picture changes less often than the
// display refreshes) is not coded again: its packets are the previous frame's, which is what
// coding it would give. The output is the same whatever the number of encoders.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/rgb_image.h"
#include "machine/machine.h"

struct AVCodecContext;
struct AVPacket;

namespace host {

class ParallelFrameEncoder {
 public:
  // makeContext returns an opened intra-only encoder (gop_size 1); it is called once per
  // encoder with identical settings.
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
  // submitted so far. Throws std::runtime_error when an encoder failed, and passes on what
  // write throws (the packets not yet written are freed).
  void Collect(const std::function<void(AVPacket*)>& write, bool all);

 private:
  struct Job {
    int64_t index = 0;
    RgbImage image;
    std::unique_ptr<machine::FrameCapture> frame;  // instead of image
    int scale = 1;
  };
  struct Worker {
    AVCodecContext* context = nullptr;
    std::thread thread;
  };
  // A frame's packets; a repeat has none of its own and takes its predecessor's.
  struct Finished {
    std::vector<AVPacket*> packets;
    bool repeat = false;
  };
  void Queue(Job job);
  void Repeat();
  void Run(Worker& worker);

  std::vector<Worker> workers_;
  std::mutex lock_;
  std::condition_variable workReady_;
  std::condition_variable workDone_;
  std::deque<Job> jobs_;
  std::map<int64_t, Finished> finished_;
  std::vector<std::unique_ptr<machine::FrameCapture>> spare_;  // encoded, to be reused
  std::size_t maxQueued_;
  int64_t submitted_ = 0;
  int64_t written_ = 0;
  bool stopping_ = false;
  std::string error_;
  // Submitting side: the frame submitted last, to see a repeat.
  machine::FrameCapture last_;
  int lastScale_ = 0;
  bool haveLast_ = false;
  // Collecting side: the packets written last, for a repeat of that frame.
  std::vector<AVPacket*> lastWritten_;
};

}  // namespace host
