// The window's child processes: how one ended and the end of what it wrote on
// its standard error (our program's first message, else the last line), a program that cannot start
// named with the reason, no descriptor of the window's passed on, and a child still running ended
// and reaped when it is stopped or dropped.
#include "host/window/child_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using host::ChildRun;

ChildRun started(const std::vector<std::string>& argv) {
  std::string error;
  std::optional<ChildRun> child = ChildRun::start(argv, error);
  EXPECT_TRUE(child) << error;
  return std::move(*child);
}

// Whether `pid` is gone: no child of ours, nor a zombie waiting to be reaped.
bool reaped(pid_t pid) {
  return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

struct EndCase {
  const char* script;
  int exit_code, signal;
  const char* described;
};

class ChildEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ChildEnd, IsDescribedWithTheReasonItGave) {
  const EndCase& c = GetParam();
  ChildRun child = started({"/bin/sh", "-c", c.script});
  const ChildRun::Ended ended = child.wait();
  EXPECT_EQ(ended.exit_code, c.exit_code);
  EXPECT_EQ(ended.signal, c.signal);
  EXPECT_EQ(ended.ok(), c.exit_code == 0 && c.signal == 0);
  EXPECT_EQ(ended.describe(), c.described);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ChildEnd,
    ::testing::Values(EndCase{"exit 0", 0, 0, "exited with code 0"},
                      EndCase{"echo first >&2; echo 'morlevan: the reason' >&2; "
                              "echo 'morlevan: what followed' >&2; echo end >&2; exit 3",
                              3, 0, "exited with code 3: the reason"},
                      EndCase{"kill -9 $$", 0, 9, "was ended by signal 9"},
                      // More than the pipe holds: the child is not stuck writing, and the
                      // end is kept.
                      EndCase{"i=0; while [ $i -lt 3000 ]; do echo 'line of forty characters "
                              "of errors.....' >&2; i=$((i+1)); done; echo last >&2; exit 1",
                              1, 0, "exited with code 1: last"}));

TEST(ChildRun, AProgramThatCannotStartIsNamedWithTheReason) {
  std::string error;
  EXPECT_FALSE(ChildRun::start({"/nonexistent/morlevan", "--headless"}, error));
  EXPECT_EQ(error, "cannot run /nonexistent/morlevan: No such file or directory");
  EXPECT_FALSE(ChildRun::start({"relative/morlevan"}, error));
  EXPECT_EQ(error, "no program to run");
}

TEST(ChildRun, ThePollDoesNotWaitAndTheChildGetsNoDescriptorOfOurs) {
  // A descriptor of ours without close-on-exec, as a display's connection may be.
  const int ours = open("/dev/null", O_RDONLY);
  ASSERT_GE(ours, 0);
  const std::string fd = std::to_string(ours);
  ChildRun child = started({"/bin/sh", "-c",
                            "read x; for f in 0 1 2 " + fd +
                                "; do if [ -e /proc/$$/fd/$f ]; then echo $f >&2; fi; done"});
  // It waits on its standard input, which is /dev/null: it goes on at once. A poll never
  // waits for it.
  std::optional<ChildRun::Ended> ended;
  for (int i = 0; i < 2000 && !ended; ++i) {
    ended = child.poll();
    if (!ended) usleep(1000);
  }
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ended->ok()) << ended->describe();
  // Its streams, and not ours.
  EXPECT_EQ(ended->errors, "0\n1\n2\n");
  close(ours);
}

TEST(ChildRun, AChildStillRunningIsEndedAndReapedWhenStoppedOrDropped) {
  pid_t pid = 0;
  {
    ChildRun child = started({"/bin/sleep", "100"});
    pid = child.pid();
    EXPECT_FALSE(child.poll());
    EXPECT_FALSE(reaped(pid));
  }
  EXPECT_TRUE(reaped(pid));
  // One that ignores SIGTERM is killed.
  ChildRun stubborn = started({"/bin/sh", "-c", "trap '' TERM; sleep 100 & wait; sleep 100"});
  pid = stubborn.pid();
  usleep(100000);
  stubborn.stop();
  EXPECT_TRUE(reaped(pid));
  EXPECT_FALSE(stubborn.poll());
}

}  // namespace
