/*
 * Update redraws a single terminal line in place, and Finish, which the destructor also calls,
 * erases it if it was drawn.
 */
#include "host/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace host {

ProgressBar::ProgressBar(std::string label)
    : label_(std::move(label)), enabled_(isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
  Finish();
}

void ProgressBar::Update(double fraction, const std::string& detail) {
  if (!enabled_) return;
  // 0.4567 becomes 456, shown as 45% with 13 of 30 marks. An unchanged value draws nothing, even
  // when detail differs.
  const int permille = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000);
  if (permille == lastPermille_) return;
  lastPermille_ = permille;
  constexpr int kWidth = 30;
  const int filled = permille * kWidth / 1000;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kWidth, '.');
  // The carriage return overwrites the old line, and the closing escape clears what a longer one
  // left behind.
  std::fprintf(stderr, "\r%s [%s] %3d%% %s\033[K", label_.c_str(), bar.c_str(), permille / 10,
               detail.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (drawn_) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
  }
}

}  // namespace host
