// Where the child's standard streams lead, and reading and writing them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "child_program.h"

namespace reproc_test {
namespace {

std::string Identity(const struct stat &status) {
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

std::string IdentityOfDescriptor(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 ? Identity(status) : "closed";
}

std::string IdentityOfPath(const char *path) {
  struct stat status {};
  return stat(path, &status) == 0 ? Identity(status) : "missing";
}

enum class Leads { kPipe, kParent, kNull, kChildOut };

struct RedirectCase {
  const char *name;
  std::function<void(reproc_options &)> configure;
  Leads in, out, err;
};

class Redirect : public testing::TestWithParam<RedirectCase> {};

// The child writes the identity of its descriptors 0-2 to a file, which
// works wherever those streams lead.
TEST_P(Redirect, ChildStreamsLeadWhereTheOptionsSay) {
  const std::string report = testing::TempDir() + "reproc_streams_" +
                             std::to_string(getpid()) + "_" + GetParam().name;
  reproc_options options{};
  options.deadline = 10000;
  GetParam().configure(options);
  Handle process = Started(Child({"identify", report}), options);
  ASSERT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);

  std::ifstream file(report);
  std::string child[3];
  file >> child[0] >> child[1] >> child[2];
  std::remove(report.c_str());
  const Leads expected[3] = {GetParam().in, GetParam().out, GetParam().err};
  for (int fd = 0; fd < 3; ++fd) {
    SCOPED_TRACE("descriptor " + std::to_string(fd));
    switch (expected[fd]) {
      case Leads::kPipe:
        EXPECT_NE(child[fd], IdentityOfDescriptor(fd));
        EXPECT_NE(child[fd], IdentityOfPath("/dev/null"));
        EXPECT_NE(child[fd], "closed");
        break;
      case Leads::kParent:
        EXPECT_EQ(child[fd], IdentityOfDescriptor(fd));
        break;
      case Leads::kNull:
        EXPECT_EQ(child[fd], IdentityOfPath("/dev/null"));
        break;
      case Leads::kChildOut:
        EXPECT_EQ(child[fd], child[STDOUT_FILENO]);
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, Redirect,
    testing::Values(
        RedirectCase{"defaults", [](reproc_options &) {}, Leads::kPipe,
                     Leads::kPipe, Leads::kParent},
        RedirectCase{"parent",
                     [](reproc_options &o) { o.redirect.parent = true; },
                     Leads::kParent, Leads::kParent, Leads::kParent},
        RedirectCase{"discard",
                     [](reproc_options &o) { o.redirect.discard = true; },
                     Leads::kNull, Leads::kNull, Leads::kNull},
        RedirectCase{"mixed",
                     [](reproc_options &o) {
                       o.redirect.in.type = REPROC_REDIRECT_DISCARD;
                       o.redirect.out.type = REPROC_REDIRECT_PARENT;
                       o.redirect.err.type = REPROC_REDIRECT_PIPE;
                     },
                     Leads::kNull, Leads::kParent, Leads::kPipe},
        RedirectCase{"err_to_out",
                     [](reproc_options &o) {
                       o.redirect.err.type = REPROC_REDIRECT_STDOUT;
                     },
                     Leads::kPipe, Leads::kPipe, Leads::kChildOut}),
    CaseName());

TEST(Read, NonblockingGivesWouldBlockThenDataThenEndOfStream) {
  reproc_options options = PipedOptions();
  options.nonblocking = true;
  Handle process = Started(Child({"sleep", "300", "out", "data"}), options);
  uint8_t buffer[64];
  EXPECT_EQ(reproc_read(process.get(), REPROC_STREAM_OUT, buffer, sizeof buffer),
            REPROC_EWOULDBLOCK);
  ASSERT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);
  ASSERT_EQ(reproc_read(process.get(), REPROC_STREAM_OUT, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 4), "data");
  EXPECT_EQ(reproc_read(process.get(), REPROC_STREAM_OUT, buffer, sizeof buffer),
            REPROC_EPIPE);
  EXPECT_EQ(reproc_read(process.get(), REPROC_STREAM_ERR, buffer, sizeof buffer),
            REPROC_EPIPE);
}

TEST(Read, BlockingReadsArePositiveUntilEndOfStream) {
  Handle process = Started(
      Child({"out", "one", "sleep", "50", "out", "two", "sleep", "50", "out", "three"}),
      PipedOptions());
  std::string text;
  uint8_t buffer[4096];
  int r;
  while ((r = reproc_read(process.get(), REPROC_STREAM_OUT, buffer, sizeof buffer)) > 0) {
    text.append(reinterpret_cast<char *>(buffer), static_cast<size_t>(r));
  }
  EXPECT_EQ(r, REPROC_EPIPE) << "a read never gives 0";
  EXPECT_EQ(text, "onetwothree");
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);
}

TEST(Read, OutputOutlivesTheReapedChild) {
  reproc_options options = PipedOptions();
  options.nonblocking = true;
  Handle process = Started(Child({"out", "left over", "err", "ignored"}), options);
  ASSERT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);
  EXPECT_EQ(ReadToEnd(process.get(), REPROC_STREAM_OUT), "left over");
}

TEST(Write, ReachesTheChildAndClosingEndsItsInput) {
  Handle process = Started(Child({"cat"}), PipedOptions());
  const std::string text = "through the pipe";
  EXPECT_EQ(reproc_write(process.get(), reinterpret_cast<const uint8_t *>(text.data()),
                         text.size()),
            static_cast<int>(text.size()));
  EXPECT_EQ(reproc_close(process.get(), REPROC_STREAM_IN), 0);
  EXPECT_EQ(ReadToEnd(process.get(), REPROC_STREAM_OUT), text);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);
}

// Without care the write would raise SIGPIPE and end this test program.
TEST(Write, ToAChildThatClosedItsInputIsEpipe) {
  Handle process =
      Started(Child({"close-in", "out", "ready", "sleep", "5000"}), PipedOptions());
  ASSERT_EQ(ReadUntil(process.get(), REPROC_STREAM_OUT, "ready"), "ready");
  const uint8_t byte = 'x';
  EXPECT_EQ(reproc_write(process.get(), &byte, 1), REPROC_EPIPE);
  reproc_kill(process.get());
}

TEST(Input, IsWrittenAtStartAndThenClosed) {
  reproc_options options = PipedOptions();
  const std::string text = "given input\n";
  options.input.data = reinterpret_cast<const uint8_t *>(text.data());
  options.input.size = text.size();
  const RunResult result = RunCaptured(Child({"cat", "out", "done"}), options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, text + "done");
}

}  // namespace
}  // namespace reproc_test
