// A rule of our own library that reproc 14.2.5 does not share: a signal
// caught by a handler installed without SA_RESTART interrupts every blocking
// call it meets (poll(2) even with SA_RESTART), and a blocking wait, drain or
// write still gives the child's status, its output, every byte written.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "child_program.h"

namespace reproc_test {
namespace {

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
    std::thread sender([&, target = pthread_self()] {
      for (int round = 0; round < 1000 && !done.load(); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pthread_kill(target, SIGUSR1);
        sent.fetch_add(1);
      }
    });
    operation();
    done.store(true);
    sender.join();
    return sent.load();
  }

  struct sigaction previous_ {};
};

TEST_F(OwnCaughtSignal, BlockingWaitStillGivesTheStatus) {
  Handle process = Started(Child({"sleep", "300", "exit", "7"}), PipedOptions());
  int status = 0;
  EXPECT_GT(Interrupting([&] { status = reproc_wait(process.get(), REPROC_INFINITE); }), 5);
  EXPECT_EQ(status, 7);
}

TEST_F(OwnCaughtSignal, DrainStillReadsAllOutput) {
  Handle process = Started(Child({"sleep", "150", "out", "hello ", "sleep", "150", "err", "world"}),
                           PipedOptions());
  char *output = nullptr;
  const reproc_sink sink = reproc_sink_string(&output);
  int result = -1;
  EXPECT_GT(Interrupting([&] { result = reproc_drain(process.get(), sink, sink); }), 5);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::string(output == nullptr ? "" : output), "hello world");
  reproc_free(output);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 0);
}

// The child reads nothing for a while, so the writes fill the pipe and block.
TEST_F(OwnCaughtSignal, BlockingWriteStillWritesEverything) {
  reproc_options options = PipedOptions();
  options.redirect.out.type = REPROC_REDIRECT_DISCARD;
  Handle process = Started(Child({"sleep", "300", "cat", "exit", "5"}), options);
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
  reproc_close(process.get(), REPROC_STREAM_IN);
  EXPECT_EQ(reproc_wait(process.get(), REPROC_INFINITE), 5);
}

}  // namespace
}  // namespace reproc_test
