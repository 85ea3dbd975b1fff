/*
 * Circulates frame buffers between the waiting queue, oldest first, and a pool of spares, both
 * under one lock. Push fills a spare and queues it; TakeDue copies out the newest due frame and
 * returns its buffer to the pool, as dropping and clearing do.
 */
#include "host/frame_queue.h"

#include <utility>

namespace host {

bool FrameQueue::Push(machine::Machine& machine, std::optional<machine::Ticks> stamp) {
  std::unique_ptr<machine::FrameCapture> frame;
  {
    std::lock_guard guard(lock_);
    if (!spare_.empty()) {
      frame = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  // Here the buffer is in neither container, so the capture can run without the lock and does not
  // hold up the display.
  if (!frame) frame = std::make_unique<machine::FrameCapture>();
  machine.CaptureFrame(*frame);
  if (stamp) frame->time = *stamp;
  std::lock_guard guard(lock_);
  if (frames_.size() >= capacity_) {
    spare_.push_back(std::move(frames_.front()));
    frames_.pop_front();
  }
  const bool wasEmpty = frames_.empty();
  frames_.push_back(std::move(frame));
  return wasEmpty;
}

std::optional<machine::Ticks> FrameQueue::NextTime() const {
  std::lock_guard guard(lock_);
  if (frames_.empty()) return std::nullopt;
  return frames_.front()->time;
}

bool FrameQueue::TakeDue(machine::Ticks heard, machine::FrameCapture& shown) {
  std::unique_ptr<machine::FrameCapture> newest;
  std::lock_guard guard(lock_);
  // Stops at the first later stamp, so stamps must not go backwards. With 10, 20 and 30 queued and
  // heard at 25, 10 is recycled, 20 is shown and 30 stays.
  while (!frames_.empty() && frames_.front()->time <= heard) {
    if (newest) spare_.push_back(std::move(newest));
    newest = std::move(frames_.front());
    frames_.pop_front();
  }
  if (!newest) return false;
  shown = *newest;
  spare_.push_back(std::move(newest));
  return true;
}

void FrameQueue::Clear() {
  std::lock_guard guard(lock_);
  while (!frames_.empty()) {
    spare_.push_back(std::move(frames_.front()));
    frames_.pop_front();
  }
}

std::size_t FrameQueue::Size() const {
  std::lock_guard guard(lock_);
  return frames_.size();
}

}  // namespace host
