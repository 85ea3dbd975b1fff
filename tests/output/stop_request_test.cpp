// Stop requests by signal: the flag, the exit code, and the handlers given back.
#include "host/stop_request.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

void OwnHandler(int) {}

TEST(StopRequest, EachSignalAsksToStopWithTheShellsCodeAndTheHandlerGoesAfter) {
  struct Case {
    int signal;
    int code;
  };
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
    SCOPED_TRACE(c.signal);
    struct sigaction own {};
    own.sa_handler = &OwnHandler;
    ASSERT_EQ(::sigaction(c.signal, &own, nullptr), 0);
    {
      host::StopRequestScope scope;
      EXPECT_FALSE(host::StopRequested());
      EXPECT_EQ(host::StopExitCode(), 0);
      ASSERT_EQ(std::raise(c.signal), 0);
      EXPECT_TRUE(host::StopRequested());
      EXPECT_EQ(host::StopSignal(), c.signal);
      EXPECT_EQ(host::StopExitCode(), c.code);
    }
    struct sigaction now {};
    ASSERT_EQ(::sigaction(c.signal, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, &OwnHandler) << "the previous handler did not come back";
    ::signal(c.signal, SIG_DFL);
  }
}

TEST(StopRequest, AnIgnoredSignalStaysIgnored) {
  // As under nohup: a hang-up is not a request to stop.
  ::signal(SIGHUP, SIG_IGN);
  {
    host::StopRequestScope scope;
    ASSERT_EQ(std::raise(SIGHUP), 0);
    EXPECT_FALSE(host::StopRequested());
  }
  ::signal(SIGHUP, SIG_DFL);
}

}  // namespace
