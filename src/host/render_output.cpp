#include "host/render_output.h"

namespace host {

RenderOutput::RenderOutput(const std::filesystem::path& path, uint32_t rateHz)
    : writer_(path, rateHz), rate_(rateHz) {
  filling_.frames.reserve(2 * kBlockFrames);
  worker_ = std::thread([this] { Work(); });
}

RenderOutput::~RenderOutput() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void RenderOutput::Write(const int16_t* frames, std::size_t count, uint32_t inputRateHz) {
  if (filling_.rate != inputRateHz || filling_.frames.size() + 2 * count > 2 * kBlockFrames) {
    Hand();
  }
  filling_.rate = inputRateHz;
  filling_.frames.insert(filling_.frames.end(), frames, frames + 2 * count);
}

void RenderOutput::Hand() {
  if (filling_.frames.empty()) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < kQueuedBlocks || failure_; });
  queue_.push_back(std::move(filling_));
  filling_ = Block{};
  if (!spare_.empty()) {
    filling_.frames = std::move(spare_.back());
    spare_.pop_back();
  } else {
    filling_.frames.reserve(2 * kBlockFrames);
  }
  lock.unlock();
  changed_.notify_all();
}

void RenderOutput::Work() {
  for (;;) {
    Block block;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
      if (queue_.empty()) return;
      block = std::move(queue_.front());
      queue_.pop_front();
    }
    changed_.notify_all();
    try {
      if (!failure_) Convert(block);
    } catch (...) {
      std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
    }
    block.frames.clear();
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(block.frames));
  }
}

void RenderOutput::Convert(const Block& block) {
  const std::size_t count = block.frames.size() / 2;
  // Nothing to convert while the card runs at the file's rate.
  if (!resampler_ && block.rate == rate_) {
    writer_.Write(block.frames.data(), count);
    return;
  }
  // The file holds 16-bit samples: a 16-bit resampling quality loses nothing that stays.
  if (!resampler_) resampler_ = std::make_unique<Resampler>(rate_, ResamplerQuality::k16Bit);
  converted_.clear();
  resampler_->Process(block.frames.data(), count, block.rate, converted_);
  writer_.Write(converted_.data(), converted_.size() / 2);
}

uint64_t RenderOutput::Finish() {
  Hand();
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
  if (failure_) std::rethrow_exception(failure_);
  if (resampler_) {
    converted_.clear();
    resampler_->Flush(converted_);
    writer_.Write(converted_.data(), converted_.size() / 2);
  }
  writer_.Close();
  return writer_.FramesWritten();
}

}  // namespace host
