#include "host/stop_request.h"

#include <atomic>
#include <csignal>

namespace host {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> requestedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void RecordStopSignal(int signal) {
  int none = 0;
  requestedSignal.compare_exchange_strong(none, signal);
}

struct sigaction previous[3];
int scopes = 0;

// SIGHUP ignored (nohup) stays ignored. SIGINT and SIGTERM are always taken: a shell starts
// its background jobs with SIGINT ignored, and `kill -INT` should still stop them cleanly.
bool KeptIgnored(int i) {
  return kSignals[i] == SIGHUP && previous[i].sa_handler == SIG_IGN;
}

}  // namespace

StopRequestScope::StopRequestScope() {
  if (scopes++ > 0) return;
  requestedSignal = 0;
  struct sigaction action {};
  action.sa_handler = &RecordStopSignal;
  sigemptyset(&action.sa_mask);
  // The handler stays for a second signal: timeout(1) sends its signal to the process and
  // then to its whole group, and both must find the run finishing its files.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) {
    sigaction(kSignals[i], nullptr, &previous[i]);
    if (!KeptIgnored(i)) sigaction(kSignals[i], &action, nullptr);
  }
}

StopRequestScope::~StopRequestScope() {
  if (--scopes > 0) return;
  for (int i = 0; i < 3; ++i) {
    if (!KeptIgnored(i)) sigaction(kSignals[i], &previous[i], nullptr);
  }
}

bool StopRequested() {
  return requestedSignal.load(std::memory_order_relaxed) != 0;
}

int StopSignal() {
  return requestedSignal.load(std::memory_order_relaxed);
}

int StopExitCode() {
  const int signal = StopSignal();
  return signal == 0 ? 0 : 128 + signal;
}

const char* StopReason() {
  switch (StopSignal()) {
    case SIGINT:
      return "interrupted (SIGINT)";
    case SIGTERM:
      return "terminated (SIGTERM)";
    case SIGHUP:
      return "hung up (SIGHUP)";
    default:
      return "not stopped";
  }
}

}  // namespace host
