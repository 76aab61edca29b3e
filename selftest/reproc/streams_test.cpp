// Where the child's standard streams lead (also under reproc_run), and reading
// and writing them.
#include <gtest/gtest.h>
#include <reproc/run.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "child_program.h"
#include "parent_state.h"

namespace reproc_test {
namespace {

// Inode numbers repeat across file systems, so the device number is needed too. Two descriptors
// that lead to the same file or pipe give the same text, such as "5:1042".
std::string Identity(const struct stat &status) {
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

std::string IdentityOfDescriptor(int fd) {
  struct stat status {};
  // The word contains no colon, so it can never equal a real identity.
  return fstat(fd, &status) == 0 ? Identity(status) : "closed";
}

std::string IdentityOfPath(const char *path) {
  struct stat status {};
  return stat(path, &status) == 0 ? Identity(status) : "missing";
}

// kParent means the same file as our own descriptor of that number, and kChildOut whatever the
// child's own standard output leads to.
enum class Leads { kPipe, kParent, kNull, kChildOut };

// Where the child's descriptors 0-2 led, as it wrote their identities into
// the report file, which works wherever those streams lead.
class StreamReport {
 public:
  // Process id and case name together keep the file apart from those of other cases and of other
  // test processes.
  explicit StreamReport(const std::string &name)
      : path_(testing::TempDir() + "reproc_streams_" + std::to_string(getpid()) + "_" + name) {}
  ~StreamReport() { std::remove(path_.c_str()); }

  CommandLine ChildThatIdentifies(std::vector<std::string> more_steps = {}) const {
    // The identify step comes first, so the report is written before later steps can end the
    // child: {"exit", "3"} gives identify, path, exit, 3.
    std::vector<std::string> steps = {"identify", path_};
    steps.insert(steps.end(), more_steps.begin(), more_steps.end());
    return Child(steps);
  }

  // Call this only after the child has ended, since the file is read once and without waiting.
  void ExpectLeads(Leads in, Leads out, Leads err) const {
    std::ifstream file(path_);
    std::string child[3];
    file >> child[0] >> child[1] >> child[2];
    const Leads expected[3] = {in, out, err};
    for (int fd = 0; fd < 3; ++fd) {
      SCOPED_TRACE("descriptor " + std::to_string(fd));
      // The child's standard output goes along each time because kChildOut compares two of the
      // child's own descriptors, not one of the child's with one of ours.
      ExpectLeadsTo(child[fd], expected[fd], child[STDOUT_FILENO], fd);
    }
  }

 private:
  static void ExpectLeadsTo(const std::string &identity, Leads expected,
                            const std::string &child_out, int fd) {
    switch (expected) {
      case Leads::kPipe:
        // The identity of a new pipe is not known here, so a pipe is recognised by exclusion: not
        // our stream, not the null device, not closed.
        EXPECT_NE(identity, IdentityOfDescriptor(fd));
        EXPECT_NE(identity, IdentityOfPath("/dev/null"));
        EXPECT_NE(identity, "closed");
        break;
      case Leads::kParent:
        EXPECT_EQ(identity, IdentityOfDescriptor(fd));
        break;
      case Leads::kNull:
        EXPECT_EQ(identity, IdentityOfPath("/dev/null"));
        break;
      case Leads::kChildOut:
        EXPECT_EQ(identity, child_out);
        break;
    }
  }

  std::string path_;
};

struct RedirectCase : NamedCase {
  // Applied to options that are zero except for the deadline, so each case states only what it
  // changes.
  std::function<void(reproc_options &)> configure;
  Leads in, out, err;
};

class Redirect : public testing::TestWithParam<RedirectCase> {};

TEST_P(Redirect, ChildStreamsLeadWhereTheOptionsSay) {
  const StreamReport report(GetParam().name);
  // PipedOptions is not used here, as the "defaults" case has to see what reproc does with
  // untouched redirect settings.
  reproc_options options{};
  options.deadline = 10000;
  GetParam().configure(options);
  Handle process = Started(report.ChildThatIdentifies(), options);
  // The report is complete once the child has exited; a failure here ends the test before a
  // missing or partial file is read.
  ASSERT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);
  report.ExpectLeads(GetParam().in, GetParam().out, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Redirect,
    testing::Values(
        RedirectCase{
            {"defaults"}, [](reproc_options &) {}, Leads::kPipe, Leads::kPipe, Leads::kParent},
        RedirectCase{{"parent"},
                     [](reproc_options &o) { o.redirect.parent = true; },
                     Leads::kParent,
                     Leads::kParent,
                     Leads::kParent},
        RedirectCase{{"discard"},
                     [](reproc_options &o) { o.redirect.discard = true; },
                     Leads::kNull,
                     Leads::kNull,
                     Leads::kNull},
        RedirectCase{{"mixed"},
                     [](reproc_options &o) {
                       // Each stream gets a different type, so mixing up any two of them would
                       // fail the case.
                       o.redirect.in.type = REPROC_REDIRECT_DISCARD;
                       o.redirect.out.type = REPROC_REDIRECT_PARENT;
                       o.redirect.err.type = REPROC_REDIRECT_PIPE;
                     },
                     Leads::kNull,
                     Leads::kParent,
                     Leads::kPipe},
        RedirectCase{{"err_to_out"},
                     [](reproc_options &o) { o.redirect.err.type = REPROC_REDIRECT_STDOUT; },
                     Leads::kPipe,
                     Leads::kPipe,
                     Leads::kChildOut}),
    CaseName());

// reproc_run leaves every stream to ours unless told to discard them, and
// gives the child's exit status.
TEST(Run, ChildUsesOurStreamsAndItsStatusComesBack) {
  const StreamReport report("run");
  // The temporary command line lives until the end of the full expression, so its argv stays valid
  // while reproc_run waits for the child. Status 3 cannot be mistaken for plain success.
  EXPECT_EQ(reproc_run(report.ChildThatIdentifies({"exit", "3"}).argv(), {}), 3);
  report.ExpectLeads(Leads::kParent, Leads::kParent, Leads::kParent);
}

TEST(Run, DiscardSendsEveryStreamToTheNullDevice) {
  const StreamReport report("run_discard");
  reproc_options options{};
  options.redirect.discard = true;
  EXPECT_EQ(reproc_run(report.ChildThatIdentifies().argv(), options), 0);
  report.ExpectLeads(Leads::kNull, Leads::kNull, Leads::kNull);
}

TEST(Read, NonblockingGivesWouldBlockThenDataThenEndOfStream) {
  reproc_options options = PipedOptions();
  options.nonblocking = true;
  // The 300 ms sleep leaves the pipe empty but open for the first read, which must therefore give
  // REPROC_EWOULDBLOCK and not end of stream.
  Handle process = Started(Child({"sleep", "300", "out", "data"}), options);
  uint8_t buffer[64];
  EXPECT_EQ(reproc_read(process.get(), REPROC_STREAM_OUT, buffer, sizeof buffer),
            REPROC_EWOULDBLOCK);
  // After the exit the four bytes are still in the pipe and its write end is closed, so the next
  // read gives 4 and the one after that REPROC_EPIPE.
  ASSERT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);
  ASSERT_EQ(reproc_read(process.get(), REPROC_STREAM_OUT, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 4), "data");
  EXPECT_EQ(reproc_read(process.get(), REPROC_STREAM_OUT, buffer, sizeof buffer), REPROC_EPIPE);
  // Nothing was written to this stream, so its first read is already the end of stream.
  EXPECT_EQ(reproc_read(process.get(), REPROC_STREAM_ERR, buffer, sizeof buffer), REPROC_EPIPE);
}

TEST(Read, BlockingReadsArePositiveUntilEndOfStream) {
  Handle process =
      Started(Child({"out", "one", "sleep", "50", "out", "two", "sleep", "50", "out", "three"}),
              PipedOptions());
  std::string text;
  uint8_t buffer[4096];
  int r;
  // The pauses make separate reads likely, but a pipe keeps no message boundaries, so the pieces
  // are joined and only the whole text is compared.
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
  // Reaping before reading works because the output is small enough for the pipe; a child blocked
  // on a full pipe would never exit.
  ASSERT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);
  EXPECT_EQ(ReadToEnd(process.get(), REPROC_STREAM_OUT), "left over");
}

TEST(Write, ReachesTheChildAndClosingEndsItsInput) {
  Handle process = Started(Child({"cat"}), PipedOptions());
  const std::string text = "through the pipe";
  EXPECT_EQ(
      reproc_write(process.get(), reinterpret_cast<const uint8_t *>(text.data()), text.size()),
      static_cast<int>(text.size()));
  // The child copies its input until that ends, so without this close the read below would wait
  // for a child that is itself waiting for more.
  EXPECT_EQ(reproc_close(process.get(), REPROC_STREAM_IN), 0);
  EXPECT_EQ(ReadToEnd(process.get(), REPROC_STREAM_OUT), text);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);
}

// The fixture matters: under the default action of SIGPIPE, a write to a pipe without a reader can
// end the whole test program.
TEST_F(IgnoredSigpipe, WriteToAChildThatClosedItsInputIsEpipe) {
  EXPECT_EQ(WriteToAChildThatClosedItsInput(), REPROC_EPIPE);
}

TEST(Input, IsWrittenAtStartAndThenClosed) {
  reproc_options options = PipedOptions();
  const std::string text = "given input\n";
  // The options hold only a pointer and a size, so the text must stay alive until the child has
  // been started.
  options.input.data = reinterpret_cast<const uint8_t *>(text.data());
  options.input.size = text.size();
  // The test never closes the input itself, so "done" appears only if reproc did: cat has to reach
  // the end of its input before the next step runs.
  const RunResult result = RunCaptured(Child({"cat", "out", "done"}), options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, text + "done");
}

}  // namespace
}  // namespace reproc_test
