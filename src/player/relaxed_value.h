// A byte or word that one context writes while the other reads it whole, with no lock: on the
// real machine a single store; here a relaxed atomic, so that the two threads that stand for
// the main flow and the timer interrupt never race on it.
#pragma once
#include <atomic>
#include <cstdint>

namespace veska {

template <typename T>
class RelaxedValue {
 public:
  constexpr RelaxedValue(T v = 0) : value_(v) {}
  RelaxedValue(const RelaxedValue&) = delete;
  RelaxedValue& operator=(const RelaxedValue&) = delete;

  operator T() const { return value_.load(std::memory_order_relaxed); }
  RelaxedValue& operator=(T v) {
    value_.store(v, std::memory_order_relaxed);
    return *this;
  }
  RelaxedValue& operator+=(T v) { return *this = static_cast<T>(*this + v); }
  RelaxedValue& operator-=(T v) { return *this = static_cast<T>(*this - v); }
  RelaxedValue& operator++() { return *this += 1; }
  RelaxedValue& operator--() { return *this -= 1; }

 private:
  std::atomic<T> value_;
};

// orderPos and row: written by the interrupt, read by the main flow.
using RelaxedByte = RelaxedValue<uint8_t>;
// The timer divisor: written by the main flow, read by the interrupt.
using RelaxedWord = RelaxedValue<uint16_t>;

}  // namespace veska
