// Rules of our own library that reproc 14.2.5 does not share: what it
// refuses rather than half does, that a child gets no descriptor beyond its
// standard streams, that an extra environment entry replaces an inherited
// one, that a write never raises SIGPIPE, that a wait ignores grandchildren,
// that destroying a handle never leaves its child running, and that a
// signal caught by a handler without SA_RESTART, which interrupts every
// blocking call it meets (poll(2) even with SA_RESTART), costs a blocking
// wait, drain or write nothing: the child's status, its output, every byte.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "child_program.h"
#include "parent_state.h"

namespace reproc_test {
namespace {

TEST(OwnStart, SuccessIsPositive) {
  Handle process = NewHandle();
  EXPECT_GT(reproc_start(process.get(), Child({}).argv(), PipedOptions()), 0);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);
}

struct RefusedCase : NamedCase {
  // Changes the piped options that the test has already filled in, so a case names just what makes
  // them unacceptable.
  std::function<void(reproc_options &)> configure;
};

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, IsEinvalAndLeavesNothingBehind) {
  // Taken before the handle exists and compared while it is still alive, so a refused start has to
  // close whatever it opened itself and cannot leave that to the destruction of the handle.
  const std::set<int> before = OpenDescriptors();
  reproc_options options = PipedOptions();
  GetParam().configure(options);
  Handle process = NewHandle();
  EXPECT_EQ(reproc_start(process.get(), Child({}).argv(), options), REPROC_EINVAL);
  // A handle whose start was refused has no child, so even an unlimited wait must return at once.
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), REPROC_EINVAL);
  EXPECT_EQ(OpenDescriptors(), before);
}

// Has static storage because the options keep a pointer to it after configure has returned.
const uint8_t kInput[] = {'x'};

INSTANTIATE_TEST_SUITE_P(
    Options, Refused,
    testing::Values(
        RefusedCase{{"fork"}, [](reproc_options &o) { o.fork = true; }},
        RefusedCase{{"file_type"},
                    [](reproc_options &o) { o.redirect.out.type = REPROC_REDIRECT_FILE; }},
        RefusedCase{{"path_type"},
                    [](reproc_options &o) { o.redirect.in.type = REPROC_REDIRECT_PATH; }},
        RefusedCase{{"handle_type"},
                    [](reproc_options &o) { o.redirect.err.type = REPROC_REDIRECT_HANDLE; }},
        RefusedCase{{"handle_given"}, [](reproc_options &o) { o.redirect.out.handle = 5; }},
        RefusedCase{{"stream_file_given"}, [](reproc_options &o) { o.redirect.err.file = stderr; }},
        RefusedCase{{"stream_path_given"},
                    [](reproc_options &o) { o.redirect.out.path = "/dev/null"; }},
        RefusedCase{{"global_file"}, [](reproc_options &o) { o.redirect.file = stderr; }},
        RefusedCase{{"global_path"}, [](reproc_options &o) { o.redirect.path = "/dev/null"; }},
        RefusedCase{{"parent_and_discard"},
                    [](reproc_options &o) {
                      // Drops the piped stream types first. Together with parent they are refused
                      // on their own, as the next case shows, and would hide the conflict between
                      // parent and discard.
                      o = reproc_options{};
                      o.redirect.parent = true;
                      o.redirect.discard = true;
                    }},
        RefusedCase{{"parent_with_a_stream_type"},
                    [](reproc_options &o) { o.redirect.parent = true; }},
        RefusedCase{{"stdout_for_out"},
                    [](reproc_options &o) { o.redirect.out.type = REPROC_REDIRECT_STDOUT; }},
        RefusedCase{{"input_without_a_pipe"},
                    [](reproc_options &o) {
                      // Input data needs a pipe to travel through, and a discarded standard input
                      // has none.
                      o.redirect.in.type = REPROC_REDIRECT_DISCARD;
                      o.input.data = kInput;
                      o.input.size = sizeof kInput;
                    }},
        RefusedCase{{"input_size_without_data"}, [](reproc_options &o) { o.input.size = 1; }},
        RefusedCase{{"negative_deadline"}, [](reproc_options &o) { o.deadline = -5; }},
        RefusedCase{{"negative_stop_timeout"},
                    [](reproc_options &o) {
                      o.stop.first = {REPROC_STOP_WAIT, -7};
                    }}),
    CaseName());

// Adds nothing to the fixture; it runs the inherited setup under a suite name of its own.
class OwnStrayDescriptors : public StrayDescriptors {};

TEST_F(OwnStrayDescriptors, ChildHasOnlyItsStandardStreams) {
  EXPECT_EQ(ChildDescriptors(), (std::set<int>{0, 1, 2}));
}

class OwnEnvironment : public InheritedVariable {};

TEST_F(OwnEnvironment, ExtraEntryReplacesTheInheritedOne) {
  // The child prints one line per variable and "(unset)" for a variable it does not have, so the
  // second line stands for one that is absent.
  EXPECT_EQ(ChildEnvironment(REPROC_ENV_EXTEND, "REPROC_TEST_INHERITED=replaced"),
            "replaced\n(unset)\n");
}

// With SIGPIPE at its default the write would end this test program.
TEST(OwnWrite, ToAChildThatClosedItsInputIsEpipeWithoutIgnoringSigpipe) {
  EXPECT_EQ(WriteToAChildThatClosedItsInput(), REPROC_EPIPE);
}

TEST(OwnWait, EndsWithTheChildNotWithAGrandchildHoldingItsOutput) {
  reproc_options options = PipedOptions();
  // Lets the read after the wait return at once; a blocking one would hang until the grandchild
  // ends.
  options.nonblocking = true;
  Handle process = Started(Child({"orphan", "5000"}), options);
  // The grandchild lives for 5 s, so a status within 2 s shows that the wait did not depend on the
  // output pipe being closed.
  EXPECT_EQ(reproc_wait(process.get(), 2000), 0);
  // Must come after the wait: on a nonblocking stream ReadUntil gives up as soon as nothing is
  // there, but once the child has exited its line is already in the pipe.
  const std::string grandchild = ReadUntil(process.get(), REPROC_STREAM_OUT, "\n");
  uint8_t byte;
  EXPECT_EQ(reproc_read(process.get(), REPROC_STREAM_OUT, &byte, 1), REPROC_EWOULDBLOCK)
      << "the grandchild still holds the pipe open";
  ASSERT_FALSE(grandchild.empty());
  // The grandchild is not a child of ours and no handle covers it, so it is ended here by the pid
  // that was printed.
  kill(std::stoi(grandchild), SIGKILL);
}

TEST(OwnDestroy, KillsAChildThatOutlivesItsStopActions) {
  reproc_options options = PipedOptions();
  // The only stop action set is a 50 ms wait, which the child's 5 s sleep outlasts, so the destroy
  // has to go beyond the actions it was given.
  options.stop.first = {REPROC_STOP_WAIT, 50};
  Handle process = Started(Child({"pid", "sleep", "5000"}), options);
  const std::string pid = ReadUntil(process.get(), REPROC_STREAM_OUT, "\n");
  // release() gives up ownership, so the handle's deleter does not destroy the process a second
  // time.
  reproc_destroy(process.release());
  EXPECT_TRUE(IsReaped(std::stoi(pid)));
}

// Does nothing but has to exist: an ignored signal would not interrupt a blocking call, whereas
// one that is caught does.
void RecordNothing(int) {}

class OwnCaughtSignal : public testing::Test {
 protected:
  void SetUp() override {
    struct sigaction action {};
    action.sa_handler = RecordNothing;  // no SA_RESTART
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous_), 0);
  }

  void TearDown() override { sigaction(SIGUSR1, &previous_, nullptr); }

  // Runs the operation with this thread signalled every 10 ms meanwhile (at
  // most for 10 s); the number of signals sent.
  int Interrupting(const std::function<void()> &operation) {
    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    // The init capture evaluates pthread_self() in the calling thread, so the signals reach the
    // thread that runs the operation and not the sender.
    std::thread sender([&, target = pthread_self()] {
      for (int round = 0; round < 1000 && !done.load(); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pthread_kill(target, SIGUSR1);
        sent.fetch_add(1);
      }
    });
    operation();
    done.store(true);
    // The sender uses done and sent by reference, so it must have ended before they go out of
    // scope; after the join the count is final too.
    sender.join();
    return sent.load();
  }

  struct sigaction previous_ {};
};

TEST_F(OwnCaughtSignal, BlockingWaitStillGivesTheStatus) {
  Handle process = Started(Child({"sleep", "300", "exit", "7"}), PipedOptions());
  int status = 0;
  // 300 ms at one signal every 10 ms allows about 30, so more than 5 shows that the wait was
  // interrupted repeatedly and still leaves room for a slow machine.
  EXPECT_GT(Interrupting([&] { status = reproc_wait(process.get(), REPROC_INFINITE); }), 5);
  EXPECT_EQ(status, 7);
}

TEST_F(OwnCaughtSignal, DrainStillReadsAllOutput) {
  // The pauses make the drain block twice, before each word, so signals meet it both while it is
  // empty-handed and when it already holds text.
  Handle process = Started(Child({"sleep", "150", "out", "hello ", "sleep", "150", "err", "world"}),
                           PipedOptions());
  char *output = nullptr;
  const reproc_sink sink = reproc_sink_string(&output);
  int result = -1;
  EXPECT_GT(Interrupting([&] { result = reproc_drain(process.get(), sink, sink); }), 5);
  EXPECT_EQ(result, 0);
  // Constructing a std::string from null is undefined, so a string that was never allocated is
  // compared as empty text.
  EXPECT_EQ(std::string(output == nullptr ? "" : output), "hello world");
  reproc_free(output);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);
}

// The child reads nothing for a while, so the writes fill the pipe and block.
TEST_F(OwnCaughtSignal, BlockingWriteStillWritesEverything) {
  reproc_options options = PipedOptions();
  // cat echoes all its input and nobody reads it here. Into a pipe the echo would fill up, cat
  // would stop reading and the writes would never finish.
  options.redirect.out.type = REPROC_REDIRECT_DISCARD;
  Handle process = Started(Child({"sleep", "300", "cat", "exit", "5"}), options);
  // 262144 bytes, four times the default capacity of a Linux pipe, so the writes cannot complete
  // before cat starts reading.
  const std::string data(256 * 1024, 'x');
  size_t written = 0;
  int failed = 0;
  EXPECT_GT(Interrupting([&] {
              while (written < data.size() && failed == 0) {
                const int r =
                    reproc_write(process.get(), reinterpret_cast<const uint8_t *>(&data[written]),
                                 data.size() - written);
                failed = r < 0 ? r : 0;
                written += r > 0 ? static_cast<size_t>(r) : 0;
              }
            }),
            5);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(written, data.size());
  // Gives cat the end of its input. With the pipe left open it would go on reading, the exit step
  // would not be reached and the wait below would not return.
  reproc_close(process.get(), REPROC_STREAM_IN);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 5);
}

}  // namespace
}  // namespace reproc_test
