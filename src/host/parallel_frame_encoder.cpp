/*
 * Frames enter as numbered jobs in a bounded queue, worker threads turn each job into packets with
 * a codec context of their own, and the results wait in a map keyed by frame number until Collect
 * takes them out in order. The queue, the map, the counters and error_ are shared under lock_;
 * workReady_ tells workers of a new job, workDone_ tells a waiting Queue or Collect of progress.
 * The first failure is kept in error_, which ends both waits and makes Collect throw. The last_
 * and lastWritten_ groups are used without the lock, so submitting must stay on one thread at a
 * time, and so must collecting.
 */
#include "host/parallel_frame_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/encoder_threads.h"
#include "host/frame_image.h"

namespace host {

// A count of zero or less still gives one worker. The queue holds two jobs per worker, so 4
// encoders allow 8 waiting frames; maxQueued_ reads workers_.size(), so workers_ must stay
// declared before it.
ParallelFrameEncoder::ParallelFrameEncoder(const std::function<AVCodecContext*()>& makeContext,
                                           int encoders)
    : workers_(static_cast<std::size_t>(std::max(encoders, 1))), maxQueued_(2 * workers_.size()) {
  for (Worker& w : workers_) w.context = makeContext();
  // Threads start only once every context exists. Each keeps a reference into workers_, which must
  // therefore not be resized from here on.
  for (Worker& w : workers_) w.thread = std::thread([this, &w] { Run(w); });
}

ParallelFrameEncoder::~ParallelFrameEncoder() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  workReady_.notify_all();
  for (Worker& w : workers_) {
    // Run uses the context until it returns, so the join has to come before the free.
    if (w.thread.joinable()) w.thread.join();
    avcodec_free_context(&w.context);
  }
  // Packets that were never collected are still owned here; with the threads gone, no lock is
  // needed.
  for (auto& [index, done] : finished_) {
    for (AVPacket* p : done.packets) av_packet_free(&p);
  }
  for (AVPacket* p : lastWritten_) av_packet_free(&p);
}

namespace {

// BGR0: blue, green, red and an unused byte per pixel.
void FillFromRgb(const RgbImage& image, AVFrame* frame) {
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* line = &image.rgb[static_cast<size_t>(y) * image.width * 3];
    // Rows are linesize bytes apart, which can be more than 4 * width because of padding.
    uint8_t* out = frame->data[0] + y * frame->linesize[0];
    for (int x = 0; x < image.width; ++x) {
      out[4 * x] = line[3 * x + 2];
      out[4 * x + 1] = line[3 * x + 1];
      out[4 * x + 2] = line[3 * x];
      out[4 * x + 3] = 0;
    }
  }
}

void FillFromDisplay(const machine::FrameCapture& display, int scale, AVFrame* frame) {
  // Each palette entry becomes a finished pixel once, leaving one lookup per pixel. Red 0x10,
  // green 0x20, blue 0x30 give 0x00102030, stored as 30 20 10 00. In any mode but 0x13 the table
  // is all zero and the picture black.
  uint32_t lookup[256];
  for (int c = 0; c < 256; ++c) {
    // Little-endian bytes: blue, green, red, 0.
    lookup[c] = display.mode != 0x13
                    ? 0u
                    : (uint32_t{display.palette[c * 3]} << 16) |
                          (uint32_t{display.palette[c * 3 + 1]} << 8) | display.palette[c * 3 + 2];
  }
  for (int y = 0; y < frame->height; ++y) {
    // At scale 3, output rows 0 to 2 read source row 0 and output row 3 reads source row 1.
    const uint8_t* line = &display.frameMemory[static_cast<size_t>(y / scale) * kScreenWidth];
    auto* out = reinterpret_cast<uint32_t*>(frame->data[0] + y * frame->linesize[0]);
    if (scale == 1) {
      for (int x = 0; x < kScreenWidth; ++x) out[x] = lookup[line[x]];
      continue;
    }
    // fill_n returns the end of the run it wrote, so out moves along the row; the frame must be at
    // least kScreenWidth * scale pixels wide.
    for (int x = 0; x < kScreenWidth; ++x) out = std::fill_n(out, scale, lookup[line[x]]);
  }
}

}  // namespace

void ParallelFrameEncoder::Run(Worker& worker) {
  AVCodecContext* c = worker.context;
  // The encoder keeps a reference to the frame it was given last: two frames taken in turn are
  // each free again when filled, where one frame would be copied before every fill.
  AVFrame* frames[2] = {av_frame_alloc(), av_frame_alloc()};
  // A worker whose frames could not be allocated still takes jobs and fails each one, so the queue
  // drains and the error reaches the submitting side.
  bool ok = true;
  for (AVFrame* frame : frames) {
    ok = ok && frame != nullptr;
    if (ok) {
      frame->format = c->pix_fmt;
      frame->width = c->width;
      frame->height = c->height;
      ok = av_frame_get_buffer(frame, 0) >= 0;
    }
  }
  int turn = 0;
  while (std::optional<Job> next = TakeJob(lock_, workReady_, jobs_, stopping_)) {
    Job& job = *next;
    // The job has left the queue, so a Queue call waiting for room can go on before this frame is
    // coded.
    workDone_.notify_all();
    AVFrame* frame = frames[turn];
    turn ^= 1;
    std::vector<AVPacket*> packets;
    std::string failure;
    if (!ok || av_frame_make_writable(frame) < 0) {
      failure = "out of memory";
    } else {
      if (job.frame) {
        FillFromDisplay(*job.frame, job.scale, frame);
      } else {
        FillFromRgb(job.image, frame);
      }
      frame->pts = job.index;
      if (avcodec_send_frame(c, frame) < 0) {
        failure = "encoding failed";
      } else if (const char* received = ReceivePackets(c, packets)) {
        failure = received;
      }
    }
    {
      std::lock_guard guard(lock_);
      // Only the first failure is kept. The entry below is made for a failed frame too, and its
      // packets are then freed by the destructor.
      if (!failure.empty() && error_.empty()) error_ = failure;
      finished_[job.index].packets = std::move(packets);
      if (job.frame) spare_.push_back(std::move(job.frame));
    }
    workDone_.notify_all();
  }
  for (AVFrame*& frame : frames) av_frame_free(&frame);
}

void ParallelFrameEncoder::Submit(const RgbImage& image) {
  // Pictures given whole are always coded; the next display frame is then no repeat.
  haveLast_ = false;
  Job job;
  job.image = image;
  Queue(std::move(job));
}

void ParallelFrameEncoder::Submit(const machine::FrameCapture& frame, int scale) {
  if (haveLast_ && scale == lastScale_ && SamePicture(frame, last_)) {
    Repeat();
    return;
  }
  haveLast_ = true;
  last_ = frame;
  lastScale_ = scale;
  Job job;
  {
    // The lock covers only taking a spare capture; the copy into it runs outside, so workers are
    // not held up.
    std::lock_guard guard(lock_);
    if (!spare_.empty()) {
      job.frame = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (job.frame) {
    *job.frame = frame;
  } else {
    job.frame = std::make_unique<machine::FrameCapture>(frame);
  }
  job.scale = scale;
  Queue(std::move(job));
}

void ParallelFrameEncoder::Repeat() {
  std::lock_guard guard(lock_);
  // The number and the finished entry are made in one locked step, without a job. If frame 1
  // repeats frame 0, its entry is there at once, but Collect reaches it only after frame 0.
  finished_[submitted_++].repeat = true;
}

void ParallelFrameEncoder::Queue(Job job) {
  {
    std::unique_lock guard(lock_);
    // After a failure the limit no longer holds the caller back: the job is queued anyway, and the
    // error surfaces in Collect.
    workDone_.wait(guard, [this] { return jobs_.size() < maxQueued_ || !error_.empty(); });
    job.index = submitted_++;
    jobs_.push_back(std::move(job));
  }
  workReady_.notify_one();
}

void ParallelFrameEncoder::Collect(const std::function<void(AVPacket*)>& write, bool all) {
  while (true) {
    Finished done;
    int64_t index = 0;
    {
      std::unique_lock guard(lock_);
      if (all) {
        workDone_.wait(guard, [this] {
          // When written_ equals submitted_ nothing is outstanding, and without that test a final
          // call would wait for ever.
          return finished_.count(written_) != 0 || written_ == submitted_ || !error_.empty();
        });
      }
      if (!error_.empty()) throw std::runtime_error(error_);
      auto next = finished_.find(written_);
      // A repeat is ready once the frame before it is written; a coded frame once coded
      // (a repeat's entry exists from the start, a coded frame's only when it is done).
      if (next == finished_.end()) return;
      index = written_++;
      done = std::move(next->second);
      finished_.erase(next);
    }
    if (done.repeat) {
      for (AVPacket* p : lastWritten_) {
        // The clone refers to the same coded data but has its own timestamps, so only these are
        // set to the new frame number.
        AVPacket* copy = av_packet_clone(p);
        if (copy == nullptr) {
          for (AVPacket*& q : done.packets) av_packet_free(&q);
          throw std::runtime_error("out of memory");
        }
        copy->pts = index;
        copy->dts = index;
        done.packets.push_back(copy);
      }
    }
    // The old packets can go only now, as a repeat has just been cloned from them.
    for (AVPacket*& p : lastWritten_) av_packet_free(&p);
    lastWritten_.clear();
    // Each packet is kept as written, for a repeat of this frame.
    WritePacketsInOrder(done.packets, [&](AVPacket* p) {
      // The clone is taken and stored before write sees the packet, so whatever write does to p
      // leaves the kept one whole.
      AVPacket* kept = av_packet_clone(p);
      if (kept == nullptr) throw std::runtime_error("out of memory");
      lastWritten_.push_back(kept);
      write(p);
    });
  }
}

}  // namespace host
