// veska play on a pseudo terminal: keys typed as a user types them, the terminal's width set
// and changed, standard output and error into a log file, SDL's silent audio driver for the
// device (it asks for sound at about the real pace).
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace play_on_terminal {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PlayOnTerminal {
 public:
  // columns: the terminal's width, as the program reads it.
  PlayOnTerminal(const std::vector<std::string>& args, const fs::path& log, int columns = 80) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    Resize(columns);
    const std::string slave = ptsname(master_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int terminal = open(slave.c_str(), O_RDWR);
      const int logFile = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(terminal, STDIN_FILENO);
      dup2(logFile, STDOUT_FILENO);
      dup2(logFile, STDERR_FILENO);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(VESKA_BINARY));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(VESKA_BINARY, argv.data());
      _exit(127);
    }
  }
  ~PlayOnTerminal() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  // The terminal's new width (as when its window is resized).
  void Resize(int columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The exit code, or -1 when the program does not end in time.
  int Wait(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
};

}  // namespace play_on_terminal
