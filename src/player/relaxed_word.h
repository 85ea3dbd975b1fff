// A 16-bit value that the main flow writes while the timer interrupt reads it (or the other
// way round), with no lock: on the real machine a single word store; here a relaxed atomic, so
// that the two threads standing for the two contexts never race on it.
#pragma once
#include <atomic>
#include <cstdint>

namespace veska {

class RelaxedWord {
 public:
  constexpr RelaxedWord(uint16_t v = 0) : value_(v) {}
  RelaxedWord(const RelaxedWord&) = delete;
  RelaxedWord& operator=(const RelaxedWord&) = delete;

  operator uint16_t() const { return value_.load(std::memory_order_relaxed); }
  RelaxedWord& operator=(uint16_t v) {
    value_.store(v, std::memory_order_relaxed);
    return *this;
  }

 private:
  std::atomic<uint16_t> value_;
};

}  // namespace veska
