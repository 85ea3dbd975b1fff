// A byte that one context writes while another reads it whole, with no lock: on the real
// machine a single byte store; here a relaxed atomic, so that the two threads that stand for
// the main flow and the timer interrupt never race on it.
#pragma once
#include <atomic>
#include <cstdint>

namespace veska {

class RelaxedByte {
 public:
  constexpr RelaxedByte(uint8_t v = 0) : value_(v) {}
  RelaxedByte(const RelaxedByte&) = delete;
  RelaxedByte& operator=(const RelaxedByte&) = delete;

  operator uint8_t() const { return value_.load(std::memory_order_relaxed); }
  RelaxedByte& operator=(uint8_t v) {
    value_.store(v, std::memory_order_relaxed);
    return *this;
  }
  RelaxedByte& operator+=(uint8_t v) { return *this = static_cast<uint8_t>(*this + v); }
  RelaxedByte& operator-=(uint8_t v) { return *this = static_cast<uint8_t>(*this - v); }
  RelaxedByte& operator++() { return *this += 1; }
  RelaxedByte& operator--() { return *this -= 1; }

 private:
  std::atomic<uint8_t> value_;
};

}  // namespace veska
