#include "host/module_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "gus/gus.h"
#include "host/load_problem.h"
#include "host/machine_config.h"
#include "loader/load_module.h"
#include "machine/program_exit.h"
#include "player/pattern_store.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player/sequencer.h"

namespace host {

namespace {

ModuleSession* activeSession = nullptr;

// The whole file, or a ModuleError that says why it cannot be read.
std::vector<uint8_t> ReadModule(const std::filesystem::path& module) {
  auto fail = [&module](const std::string& fallback) {
    return ModuleError(module.string() + ": " + FileProblem(module).value_or(fallback), 1);
  };
  const int descriptor = ::open(module.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw fail(std::string("cannot be read (") + std::strerror(errno) + ")");
  struct Closer {
    int descriptor;
    ~Closer() { ::close(descriptor); }
  } closer{descriptor};
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) throw fail("cannot be read");
  // One byte more than the file holds: the read that finds its end needs no more room.
  std::vector<uint8_t> bytes(
      (S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(std::max<std::size_t>(2 * have, 1 << 16));  // a pipe
    const ssize_t n = ::read(descriptor, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail(std::string("cannot be read (") + std::strerror(errno) + ")");
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  return bytes;
}

machine::MachineConfig ConfigFor(const MachineOptions& options, const machine::MemoryFile& module,
                                 bool withCard) {
  machine::MachineConfig config = MachineConfigFrom(options);
  // The player's DOS directory holds the module alone.
  config.dataDir.clear();
  config.memoryFiles = std::span<const machine::MemoryFile>(&module, 1);
  config.gusPresent = withCard && options.gusPresent;
  config.oneThread = !options.realTime;
  return config;
}

}  // namespace

ModuleSession::ModuleSession(const MachineOptions& options, const std::filesystem::path& module,
                             bool withCard,
                             const std::function<void(machine::Machine&)>& beforeLoad)
    : bytes_(ReadModule(module)),
      name_(module.filename().string()),
      file_{name_, bytes_},
      session_(ConfigFor(options, file_, withCard)),
      path_(module) {
  if (beforeLoad) beforeLoad(session_.machine());
  const std::string& name = name_;
  const std::optional<int> code = session_.Run([&name] {
    veska::GusDetect();
    veska::GusReset();
    veska::PlayerInit();
    veska::LoadModule(name.c_str());
  });
  // A module the player cannot read is one error (exit 1) in the player's words, whatever
  // the DOS program would have said.
  if (code.value_or(0) != 0 || veska::loadError != 0) {
    throw ModuleError(
        path_.string() + ": " +
            LoadProblem(module, code.value_or(0) != 0 ? code : std::nullopt, veska::loadError),
        1);
  }
}

ModuleSession::~ModuleSession() {
  if (activeSession == this) {
    veska::patternStore.BeginRow = originalBeginRow_;
    veska::patternStore.EndRow = originalEndRow_;
    activeSession = nullptr;
  }
}

void ModuleSession::BeginRowHook(uint16_t pattern) {
  ModuleSession* self = activeSession;
  if (self == nullptr) return;
  self->loopRunningBefore_ = veska::loopRunning;
  self->loopCountBefore_ = veska::loopCount;
  if (self->originalBeginRow_ != nullptr) self->originalBeginRow_(pattern);
}

void ModuleSession::EndRowHook(uint16_t pattern) {
  ModuleSession* self = activeSession;
  if (self == nullptr) return;
  if (self->originalEndRow_ != nullptr) self->originalEndRow_(pattern);
  if (!self->listener_) return;
  // The listener may start or end the sound at this row: what came before it goes out first.
  self->machine().FlushAudio();
  RowStart r;
  r.time = self->machine().clock().Now();
  r.order = veska::orderPos;
  r.pattern = static_cast<uint8_t>(pattern);
  r.row = veska::row;
  r.speed = veska::speed;
  r.tempo = veska::tempo;
  r.tickInterval = veska::tickInterval;
  // A loop end that sends the song back takes one from the count (starting it if needed); one
  // that finds the count used up ends the loop instead.
  r.loopedBack = veska::loopRunning != 0 &&
                 (self->loopRunningBefore_ == 0 || veska::loopCount != self->loopCountBefore_);
  r.jumpedBack = veska::jumpPending != 0 && veska::nextOrderPos < veska::orderPos;
  r.halted = veska::speed == 0;
  self->listener_(r);
}

void ModuleSession::Start(std::function<void(const RowStart&)> listener) {
  listener_ = std::move(listener);
  const std::optional<int> code = session_.Run([] { veska::PlayerStart(); });
  if (code.value_or(0) != 0) {
    throw ModuleError(path_.string() + ": the player could not start", *code);
  }
  // The pattern store's row notifications mark each row that was played.
  originalBeginRow_ = veska::patternStore.BeginRow;
  originalEndRow_ = veska::patternStore.EndRow;
  veska::patternStore.BeginRow = &BeginRowHook;
  veska::patternStore.EndRow = &EndRowHook;
  activeSession = this;
}

void ModuleSession::Advance(machine::Ticks ticks) {
  try {
    machine().Advance(ticks);
  } catch (const machine::ProgramExit& e) {
    throw ModuleError(
        path_.string() + ": the player stopped with exit code " + std::to_string(e.code()),
        e.code());
  }
}

}  // namespace host
