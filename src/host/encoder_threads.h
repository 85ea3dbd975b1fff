// What the encoders that run on threads of their own share: the wait for the next job, taking
// the packets an encoder has ready, and handing a list of packets to a writer in order, each
// freed once written (when the writer throws, the packets not yet written are freed too).
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace host {

// Waits on ready (under lock) for a job or for stopping; the first job queued, or nothing once
// stopping with the queue empty (the jobs queued before a stop are still done).
template <class Job>
std::optional<Job> TakeJob(std::mutex& lock, std::condition_variable& ready, std::deque<Job>& jobs,
                           const bool& stopping) {
  std::unique_lock guard(lock);
  ready.wait(guard, [&] { return stopping || !jobs.empty(); });
  if (jobs.empty()) return std::nullopt;
  std::optional<Job> job(std::move(jobs.front()));
  jobs.pop_front();
  return job;
}

// Adds every packet the encoder has ready (after a frame or the end was sent) to packets;
// returns what failed, or null.
inline const char* ReceivePackets(AVCodecContext* codec, std::vector<AVPacket*>& packets) {
  while (true) {
    AVPacket* p = av_packet_alloc();
    if (p == nullptr) return "out of memory";
    const int got = avcodec_receive_packet(codec, p);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
      av_packet_free(&p);
      return nullptr;
    }
    if (got < 0) {
      av_packet_free(&p);
      return "encoding failed";
    }
    packets.push_back(p);
  }
}

template <class Write>
void WritePacketsInOrder(std::vector<AVPacket*>& packets, const Write& write) {
  std::size_t next = 0;
  struct Unwritten {
    std::vector<AVPacket*>& packets;
    std::size_t& next;
    ~Unwritten() {
      for (std::size_t i = next; i < packets.size(); ++i) av_packet_free(&packets[i]);
    }
  } unwritten{packets, next};
  for (; next < packets.size(); ++next) {
    write(packets[next]);
    av_packet_free(&packets[next]);
  }
}

}  // namespace host
