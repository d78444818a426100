// A closed standard stream is opened on /dev/null before the program opens
// any file; when that cannot be done, the reason names the stream and why.
#include "host/core/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// In the child of a death test: reports on the standard error what the
// function said, and whether the closed stream is open again. It ends without
// the exit sequence, which under the sanitizers needs descriptors of its own.
[[noreturn]] void report(int closed) {
  std::string error;
  const bool opened = host::open_closed_standard_streams(error);
  std::fprintf(stderr, "%s|%s|%s\n", opened ? "opened" : "refused", error.c_str(),
               ::fcntl(closed, F_GETFD) != -1 ? "open" : "closed");
  std::_Exit(0);
}

void allow_no_descriptors() {
  rlimit none{0, 0};
  ::setrlimit(RLIMIT_NOFILE, &none);
}

TEST(StandardStreamsDeathTest, AClosedStreamIsOpenedOnDevNull) {
  EXPECT_EXIT(
      {
        ::close(STDIN_FILENO);
        report(STDIN_FILENO);
      },
      testing::ExitedWithCode(0), "opened\\|\\|open");
}

TEST(StandardStreamsDeathTest, AStreamThatCannotBeOpenedIsNamedWithTheReason) {
  // No descriptor may be opened: the closed standard input stays closed.
  EXPECT_EXIT(
      {
        ::close(STDIN_FILENO);
        allow_no_descriptors();
        report(STDIN_FILENO);
      },
      testing::ExitedWithCode(0),
      "refused\\|cannot open /dev/null for the closed standard input: Too many open "
      "files\\|closed");
}

}  // namespace
