// A one-line progress bar on stderr, drawn only when stderr is a terminal.
#pragma once
#include <string>

namespace host {

class ProgressBar {
 public:
  explicit ProgressBar(std::string label);
  ~ProgressBar();
  // fraction 0..1; redraws at most a few times a second.
  void Update(double fraction, const std::string& detail);
  void Finish();
  // False when nothing is drawn (stderr is not a terminal): callers can skip making details.
  bool Enabled() const { return enabled_; }

 private:
  std::string label_;
  bool enabled_;
  bool drawn_ = false;
  int lastPermille_ = -1;
};

}  // namespace host
