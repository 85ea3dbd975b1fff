/*
 * Write gathers frames in filling_, Hand moves full blocks into queue_, and Work takes them out in
 * order and passes them through Convert or ConvertSilence to the consumer. Without a worker, Write
 * and WriteSilence call those two directly. mutex_ guards queue_, spare_, closing_ and failure_
 * while the worker runs; the resampler and converted_ belong to the converting side. Finish must
 * come last, since it hands over the partly filled block and drains the resampler.
 */
#include "host/audio_pipeline.h"

#include <algorithm>
#include <utility>

namespace host {

AudioPipeline::AudioPipeline(double outputRateHz, Consumer consumer, bool ownThread)
    : outputRate_(outputRateHz), consumer_(std::move(consumer)) {
  if (ownThread) {
    filling_.frames.reserve(2 * kBlockFrames);
    worker_ = std::thread([this] { Work(); });
  }
}

// Blocks already queued still reach the consumer, because Work returns only once queue_ is empty;
// what filling_ or the resampler holds is dropped unless Finish ran.
AudioPipeline::~AudioPipeline() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void AudioPipeline::Write(const int16_t* frames, std::size_t count, double inputRateHz) {
  if (count == 0) return;
  if (!worker_.joinable()) {
    Convert(frames, count, inputRateHz);
    return;
  }
  // A piece has one rate, so a change starts a new one. With 131,000 frames held, 100 more would
  // make 262,200 samples, over the 262,144 limit, so the held block goes first.
  if (filling_.rate != inputRateHz || filling_.frames.size() + 2 * count > 2 * kBlockFrames) {
    Hand();
  }
  filling_.rate = inputRateHz;
  filling_.frames.insert(filling_.frames.end(), frames, frames + 2 * count);
}

void AudioPipeline::WriteSilence(std::size_t count) {
  if (count == 0) return;
  if (!worker_.joinable()) {
    ConvertSilence(count);
    return;
  }
  // Sound gathered so far must be queued ahead of the silence.
  Hand();
  filling_.silence = count;
  Hand();
}

void AudioPipeline::Hand() {
  if (filling_.frames.empty() && filling_.silence == 0) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < kQueuedPieces || failure_; });
  // A consumer that failed (a full disk) ends the run now, not at Finish.
  if (failure_) std::rethrow_exception(failure_);
  queue_.push_back(std::move(filling_));
  filling_ = Piece{};
  if (!spare_.empty()) {
    filling_.frames = std::move(spare_.back());
    spare_.pop_back();
  } else {
    filling_.frames.reserve(2 * kBlockFrames);
  }
  lock.unlock();
  changed_.notify_all();
}

void AudioPipeline::Work() {
  for (;;) {
    Piece piece;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
      if (queue_.empty()) return;
      piece = std::move(queue_.front());
      queue_.pop_front();
    }
    changed_.notify_all();
    try {
      // After a failure the remaining pieces are discarded, but still taken out, so that Hand
      // never waits on a full queue.
      if (failure_) {
      } else if (piece.silence != 0) {
        ConvertSilence(piece.silence);
      } else {
        Convert(piece.frames.data(), piece.frames.size() / 2, piece.rate);
      }
    } catch (...) {
      std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
    }
    piece.frames.clear();
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(piece.frames));
  }
}

void AudioPipeline::Convert(const int16_t* frames, std::size_t count, double rate) {
  // Nothing to convert while the card runs at the output rate.
  if (!resampler_ && rate == outputRate_) {
    consumer_(frames, count);
    return;
  }
  // The output is 16-bit samples: a 16-bit resampling quality loses nothing that stays.
  if (!resampler_) resampler_ = std::make_unique<Resampler>(outputRate_, ResamplerQuality::k16Bit);
  converted_.clear();
  resampler_->Process(frames, count, rate, converted_);
  if (!converted_.empty()) consumer_(converted_.data(), converted_.size() / 2);
}

void AudioPipeline::ConvertSilence(std::size_t count) {
  // Must precede the assign: Drain overwrites converted_, and the held tail belongs before the
  // silence.
  Drain();
  converted_.assign(2 * count, 0);
  consumer_(converted_.data(), count);
}

// Lets out what the resampler still holds; the next card output starts it afresh.
void AudioPipeline::Drain() {
  if (!resampler_) return;
  converted_.clear();
  resampler_->Flush(converted_);
  resampler_.reset();
  if (!converted_.empty()) consumer_(converted_.data(), converted_.size() / 2);
}

void AudioPipeline::Finish() {
  if (worker_.joinable()) {
    Hand();
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    worker_.join();
    if (failure_) std::rethrow_exception(failure_);
  }
  // With the worker joined, the caller's thread can use the resampler without a lock.
  Drain();
}

}  // namespace host
