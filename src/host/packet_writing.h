// Handing a list of encoded packets to a writer in order, each freed once written; when the
// writer throws, the packets not yet written are freed too.
#pragma once
#include <cstddef>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

namespace host {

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
