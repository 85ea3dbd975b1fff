// A module loaded into a fresh machine the way the presentation loads its song (card found and
// reset, player initialised, module loaded), ready to play through the same engine and card.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/headless_runner.h"
#include "host/options.h"
#include "machine/machine.h"
#include "machine/memory_file.h"

namespace host {

// A module that cannot be loaded; the message names the file and the problem.
class ModuleError : public std::runtime_error {
 public:
  ModuleError(const std::string& message, int exitCode)
      : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// The sequencer's state as a row starts (after its first-tick processing).
struct RowStart {
  machine::Ticks time = 0;
  uint8_t order = 0;
  uint8_t pattern = 0;
  uint8_t row = 0;
  int16_t speed = 0;
  int16_t tempo = 0;
  uint16_t tickInterval = 0;  // quarter interrupts per tick
  bool loopedBack = false;    // this row's pattern loop sends the song back to its start
  bool jumpedBack = false;    // this row's position jump goes to an earlier order position
  bool halted = false;        // this row set speed 0: the song stops here
};

class ModuleSession {
 public:
  // withCard false plays the song on a machine without a card: the same timing, no sound, fast.
  // beforeLoad sees the fresh machine before anything reaches it (to attach traces).
  ModuleSession(const MachineOptions& options, const std::filesystem::path& module, bool withCard,
                const std::function<void(machine::Machine&)>& beforeLoad = {});
  ~ModuleSession();
  ModuleSession(const ModuleSession&) = delete;
  ModuleSession& operator=(const ModuleSession&) = delete;

  machine::Machine& machine() { return session_.machine(); }
  const std::filesystem::path& path() const { return path_; }

  // Starts playback; from then on listener hears of every row as it starts.
  void Start(std::function<void(const RowStart&)> listener);
  // Advances the machine; a program exit inside the player becomes a ModuleError.
  void Advance(machine::Ticks ticks);

 private:
  static void BeginRowHook(uint16_t pattern);
  static void EndRowHook(uint16_t pattern);

  // The module, read once: the player's opens, seeks and reads are served from here.
  std::vector<uint8_t> bytes_;
  std::string name_;
  machine::MemoryFile file_;
  MachineSession session_;
  std::filesystem::path path_;
  std::function<void(const RowStart&)> listener_;
  void (*originalBeginRow_)(uint16_t) = nullptr;
  void (*originalEndRow_)(uint16_t) = nullptr;
  // The pattern loop's state before the row's effects ran.
  uint8_t loopRunningBefore_ = 0;
  int16_t loopCountBefore_ = 0;
};

}  // namespace host
