/*
 * Runs an audio encoder on a worker thread between two queues. Submit and SubmitEnd fill jobs_,
 * Run encodes each job outside the lock, and finished_ gets one packet list per job for Collect to
 * write on the caller's thread. lock_ guards the queues, inFlight_, stopping_ and error_, and
 * changed_ wakes whoever waits on them. The first error is kept, and later calls of Submit and
 * Collect throw it.
 */
#include "host/threaded_audio_encoder.h"

#include "host/encoder_threads.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace host {

namespace {

// Queued frames: enough to keep the thread busy, few enough to keep the sound close behind.
constexpr std::size_t kMaxQueued = 8;

}  // namespace

// thread_ is the last member declared, so the lock, queues and flags that Run uses exist before it
// starts.
ThreadedAudioEncoder::ThreadedAudioEncoder(AVCodecContext* codec, AVFrame* frame,
                                           std::string errorPrefix)
    : codec_(codec),
      frame_(frame),
      errorPrefix_(std::move(errorPrefix)),
      thread_([this] { Run(); }) {}

ThreadedAudioEncoder::~ThreadedAudioEncoder() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  // After the join nothing else touches finished_ or frame_, so no lock is needed; packets not
  // collected are still owned here.
  for (auto& packets : finished_) {
    for (AVPacket*& p : packets) av_packet_free(&p);
  }
  av_frame_free(&frame_);
}

void ThreadedAudioEncoder::Submit(const int16_t* samples, int count, int64_t pts) {
  Job job;
  // count is in stereo pairs, so 1024 copies 2048 values. The copy lets the caller reuse its
  // buffer at once.
  job.samples.assign(samples, samples + 2 * static_cast<std::size_t>(count));
  job.count = count;
  job.pts = pts;
  std::unique_lock guard(lock_);
  changed_.wait(guard, [this] { return jobs_.size() < kMaxQueued || !error_.empty(); });
  if (!error_.empty()) throw std::runtime_error(error_);
  jobs_.push_back(std::move(job));
  ++inFlight_;
  guard.unlock();
  changed_.notify_all();
}

void ThreadedAudioEncoder::SubmitEnd() {
  Job job;
  job.end = true;
  {
    // Neither waits for room nor throws: the end goes in even past kMaxQueued, and an earlier
    // error comes out of Collect.
    std::lock_guard guard(lock_);
    jobs_.push_back(std::move(job));
    ++inFlight_;
  }
  changed_.notify_all();
}

void ThreadedAudioEncoder::Encode(const Job& job, std::vector<AVPacket*>& packets) {
  if (job.end) {
    // A null frame starts draining, after which the encoder takes no more samples.
    if (avcodec_send_frame(codec_, nullptr) < 0) throw std::runtime_error("encoding failed");
  } else {
    // The encoder may still hold a reference to this buffer from the last frame; writing into it
    // would alter sound already sent.
    if (av_frame_make_writable(frame_) < 0) throw std::runtime_error("out of memory");
    frame_->nb_samples = job.count;
    if (codec_->sample_fmt == AV_SAMPLE_FMT_FLTP) {
      auto* left = reinterpret_cast<float*>(frame_->data[0]);
      auto* right = reinterpret_cast<float*>(frame_->data[1]);
      for (int i = 0; i < job.count; ++i) {
        // Planar float in -1 to 1: -32768 becomes -1.0 and 16384 becomes 0.5.
        left[i] = job.samples[2 * static_cast<std::size_t>(i)] / 32768.0f;
        right[i] = job.samples[2 * static_cast<std::size_t>(i) + 1] / 32768.0f;
      }
    } else {
      std::copy(job.samples.begin(), job.samples.end(),
                reinterpret_cast<int16_t*>(frame_->data[0]));
    }
    frame_->pts = job.pts;
    if (avcodec_send_frame(codec_, frame_) < 0) throw std::runtime_error("encoding failed");
  }
  if (const char* failure = ReceivePackets(codec_, packets)) throw std::runtime_error(failure);
}

void ThreadedAudioEncoder::Run() {
  while (std::optional<Job> job = TakeJob(lock_, changed_, jobs_, stopping_)) {
    changed_.notify_all();
    std::vector<AVPacket*> packets;
    std::string failure;
    try {
      Encode(*job, packets);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    {
      std::lock_guard guard(lock_);
      if (!failure.empty() && error_.empty()) error_ = errorPrefix_ + "sound: " + failure;
      // Pushed after a failure too, so that packets already received are freed by the destructor
      // and inFlight_ still comes down.
      finished_.push_back(std::move(packets));
      --inFlight_;
    }
    changed_.notify_all();
  }
}

void ThreadedAudioEncoder::Collect(const std::function<void(AVPacket*)>& write, bool all) {
  while (true) {
    std::vector<AVPacket*> packets;
    {
      std::unique_lock guard(lock_);
      if (all) {
        // Waits again for each list; the loop ends once finished_ is empty with nothing in flight.
        changed_.wait(guard,
                      [this] { return !finished_.empty() || inFlight_ == 0 || !error_.empty(); });
      }
      if (!error_.empty()) throw std::runtime_error(error_);
      if (finished_.empty()) return;
      packets = std::move(finished_.front());
      finished_.pop_front();
    }
    // Written with the lock released, so the worker can go on during file output.
    WritePacketsInOrder(packets, write);
  }
}

}  // namespace host
